/*
 * Test helpers that stand in for a person and drive widgets the way a user would. FakeDialogs and
 * FakeDesktop install themselves as the process-wide dialog and desktop services in their
 * constructors, and record what they are asked. FreshFiles builds a per-test folder with a copied
 * catalogue and a settings file naming an output folder, and Setup hands those paths to a
 * MainWindow. The remaining helpers send synthetic mouse, key and drag events, and report failure
 * by returning false where an item or row is missing.
 */
#include "tests/ui/support/ui_support.h"

#include <QAbstractItemView>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "settings/profile_table.h"
#include "tests/support/fixtures.h"
#include "ui/format/picker_row_delegate.h"
#include "ui/format/profile_picker_box.h"
#include "ui/main/job_list_model.h"
#include "ui/main/job_list_view.h"
#include "ui/main/job_row_delegate.h"

namespace kestrel::uitest {

FakeDialogs::FakeDialogs() {
  ui::SetDialogService(this);
}

// Clears the service rather than restoring an earlier one. A fake created during another's
// lifetime therefore leaves no service installed once it is destroyed.
FakeDialogs::~FakeDialogs() {
  ui::SetDialogService(nullptr);
}

// Every message is recorded. Only Yes/No boxes get the preset answer; any other box gets Ok,
// whatever answer holds.
ui::MessageAnswer FakeDialogs::ShowMessage(QWidget*, const ui::MessageRequest& request) {
  messages.append({request.title, request.text, request.icon, request.no_by_default});
  return request.buttons == ui::MessageButtons::kYesNo ? answer : ui::MessageAnswer::kOk;
}

// Keeps the filters so a test can check what the dialog offered. The same files_to_open list is
// returned on each call until a test changes it.
QStringList FakeDialogs::ChooseFilesToOpen(QWidget*, const QString&, const QStringList& filters) {
  last_filters = filters;
  return files_to_open;
}

QString FakeDialogs::ChooseFolder(QWidget*, const QString&, const QString&) {
  return folder_to_choose;
}

QStringList FakeDialogs::Texts() const {
  QStringList texts;
  for (const Shown& shown : messages) texts << shown.text;
  return texts;
}

FakeDesktop::FakeDesktop() {
  ui::SetDesktopService(this);
}

FakeDesktop::~FakeDesktop() {
  ui::SetDesktopService(nullptr);
}

// Always reports success; nothing is opened.
bool FakeDesktop::OpenFolder(const QString& folder) {
  folders << folder;
  return true;
}

bool FakeDesktop::OpenUrl(const QUrl& url) {
  urls << url;
  return true;
}

ui::MainWindowSetup TestFiles::Setup() const {
  ui::MainWindowSetup setup;
  setup.settings_file = settings_file;
  setup.format_file = format_file;
  return setup;
}

// remove_all clears leftovers of an earlier run and also keeps copy_file from failing on an
// existing catalogue copy. The output folder is only named in the settings, not created.
TestFiles FreshFiles(const std::string& name) {
  namespace fs = std::filesystem;
  TestFiles files;
  files.folder = test::TempDir() + "/" + name;
  fs::remove_all(files.folder);
  fs::create_directories(files.folder);
  files.settings_file = files.folder + "/kestrelxboxvideoconverter.ini";
  files.format_file = files.folder + "/kestrelxboxformat.ini";
  files.output_folder = files.folder + "/out";
  fs::copy_file(std::string(KESTREL_SOURCE_DIR) + "/resources/kestrelxboxformat.ini",
                files.format_file);
  settings::IniFile settings(files.settings_file);
  settings.WriteString("settings", "OutPutDir", files.output_folder);
  return files;
}

// Makes the clip from a lavfi test pattern and a 440 Hz sine of the same length, and -shortest
// ends the file at the shorter stream. For example, seconds = 2 becomes "2.000000" through
// std::to_string.
std::string SmallClip(const std::string& name, double seconds, const std::string& size) {
  const std::string duration = std::to_string(seconds);
  return test::MakeFixture(name, "-f lavfi -i testsrc=size=" + size +
                                     ":rate=25:duration=" + duration +
                                     " -f lavfi -i sine=frequency=440:duration=" + duration +
                                     " -c:v mpeg4 -q:v 5 -c:a mp2 -shortest");
}

// A missing text fails before the popup opens. The item is scrolled into view and clicked at its
// centre. Success is judged by currentIndex, and the result of the wait for the popup to close is
// ignored.
bool ChooseComboItem(QComboBox* box, const QString& text) {
  const int index = box->findText(text);
  if (index < 0) return false;
  box->showPopup();
  QAbstractItemView* view = box->view();
  if (!WaitUntil([&] { return view->isVisible(); }, 2000)) return false;
  const QModelIndex item = view->model()->index(index, box->modelColumn());
  view->scrollTo(item);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
  WaitUntil([&] { return !view->isVisible(); }, 2000);
  return box->currentIndex() == index;
}

// Select-all plus Backspace empties the editable box before typing. The next widget in the focus
// chain is taken before Tab is pressed.
void TypeAndLeave(QComboBox* box, const QString& text) {
  box->setFocus();
  box->lineEdit()->selectAll();
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClicks(box, text);
  QWidget* next = box->nextInFocusChain();
  // Tab in a test without a window manager may not move the focus: move it as Tab would.
  QTest::keyClick(box, Qt::Key_Tab);
  // If Tab left the focus in the box, the focus is moved here so the box still sees itself being
  // left.
  if (box->hasFocus() && next) next->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
}

namespace {

// Returns the first row whose display text matches exactly, or -1 if none does. A category and a
// profile with the same text both resolve to the first such row.
int PickerRowOf(const ui::PickerListModel& model, const QString& text) {
  for (int row = 0; row < model.rowCount(); ++row)
    if (model.data(model.index(row), Qt::DisplayRole).toString() == text) return row;
  return -1;
}

}  // namespace

bool PickProfile(ui::MainWindow& window, const QString& category, const QString& profile) {
  return PickProfile(window.Picker(), category, profile);
}

// Walks ListedProfiles in order and uses the first entry with that code. Its table_row indexes
// PickerTable to find the category label. Returns false when no entry has the code.
bool PickProfile(ui::MainWindow& window, int code) {
  for (const settings::ListedProfile& listed : settings::ListedProfiles()) {
    if (listed.code != code) continue;
    const settings::CategoryRow& category =
        settings::PickerTable()[static_cast<size_t>(listed.table_row)];
    return PickProfile(window.Picker(),
                       QString::fromUtf8(category.label.data(), category.label.size()),
                       QString::fromUtf8(listed.name.data(), listed.name.size()));
  }
  return false;
}

bool PickProfile(ui::ProfilePickerBox* picker, const QString& category, const QString& profile) {
  // The arrow is clicked only when the list is closed; if the list is still closed afterwards, the
  // pick fails.
  if (!picker->ListVisible()) QTest::mouseClick(picker->ArrowButton(), Qt::LeftButton);
  if (!picker->ListVisible()) return false;
  ui::PickerListView* list = picker->List();
  ui::PickerListModel& model = list->Model();
  const int category_row = PickerRowOf(model, category);
  if (category_row < 0) return false;
  // A collapsed category is expanded by a click half a glyph column in from its row's left edge.
  // The profile row is looked up only after this, once the expanded rows are in the model.
  if (model.RowAt(category_row)->info.Collapsed) {
    list->scrollTo(model.index(category_row));
    const QRect rect = list->visualRect(model.index(category_row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + ui::kPickerGlyphColumn / 2, rect.center().y()));
  }
  const int profile_row = PickerRowOf(model, profile);
  if (profile_row < 0) return false;
  list->scrollTo(model.index(profile_row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(model.index(profile_row)).center());
  // Success means the list closed after the click, which is taken as a row having been chosen.
  return !picker->ListVisible();
}

// Sends a drag-enter and then a drop, both synchronously and at the target's centre. The
// stack-held QMimeData therefore outlives both events.
void DropFiles(QWidget* target, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
}

// Clicks the centre of the check box rectangle that the delegate computes from the source cell's
// rectangle, which lands the click where the box is drawn.
void ClickCheckBox(ui::MainWindow& window, int row) {
  ui::JobListView* view = window.JobView();
  const QModelIndex index = window.JobModel().index(row, ui::JobListModel::kSource);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    ui::JobRowDelegate::CheckBoxRect(view->visualRect(index)).center());
}

}  // namespace kestrel::uitest
