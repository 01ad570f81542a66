// Every window of the program as a user on a small screen with a keyboard meets it: each
// fits 960 x 540 logical pixels (1920 x 1080 at 200 %) with its OK, Start, Cancel or
// Close buttons on it, each Alt key of a window belongs to one control (the menu bar's
// titles included), and each Alt key of a menu to one entry.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <map>

#include "app/window_wiring.h"
#include "jobs/run_report.h"
#include "tests/ui/dialog_test_support.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/dialogs/crop_dialog.h"
#include "ui/dialogs/trim_dialog.h"
#include "ui/dialogs/watermark_dialog.h"
#include "ui/main/apply_edits_dialog.h"
#include "ui/main/main_window.h"
#include "ui/main/main_window_plugins.h"
#include "ui/previewer/previewer_window.h"
#include "ui/windows/about_box.h"
#include "ui/windows/file_info_window.h"
#include "ui/windows/folder_chooser.h"
#include "ui/windows/format_settings_dialog.h"
#include "ui/windows/pre_run_check_window.h"
#include "ui/windows/preferences_dialog.h"
#include "ui/windows/progress_window.h"
#include "ui/windows/run_report_window.h"

namespace kestrel::uitest {
namespace {

constexpr QSize kSmallScreen(960, 540);

// The letter a text's '&' marks (lower case), or 0; "&&" is a literal '&'.
QChar Mnemonic(const QString& text) {
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return {};
}

// Who holds each Alt key; a second holder is a clash, reported by both names.
class AltKeys {
 public:
  explicit AltKeys(QString where) : where_(std::move(where)) {}
  void Add(const QString& text) {
    const QChar key = Mnemonic(text);
    if (key.isNull()) return;
    auto [held, fresh] = holders_.emplace(key, text);
    if (!fresh)
      clashes_ << where_ + ": Alt+" + key + " is \"" + held->second + "\" and \"" + text + "\"";
  }
  const QStringList& Clashes() const { return clashes_; }

 private:
  QString where_;
  std::map<QChar, QString> holders_;
  QStringList clashes_;
};

// The Alt keys of the controls a window shows now, and of its menu bar's titles.
QStringList WindowClashes(QWidget* window, const QString& name) {
  AltKeys keys(name);
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(window)) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) keys.Add(button->text());
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy())
      keys.Add(label->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) keys.Add(group->title());
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
      for (int i = 0; i < tabs->count(); ++i) keys.Add(tabs->tabText(i));
    if (auto* bar = qobject_cast<QMenuBar*>(widget))
      for (QAction* action : bar->actions()) keys.Add(action->text());
  }
  return keys.Clashes();
}

// Each menu of the window (the menu bar's and the pop-up ones), entry by entry.
QStringList MenuClashes(QWidget* window, const QString& name) {
  QStringList clashes;
  for (QMenu* menu : window->findChildren<QMenu*>()) {
    AltKeys keys(name + " menu " + menu->title());
    for (QAction* action : menu->actions())
      if (action->isVisible() && !action->isSeparator()) keys.Add(action->text());
    clashes << keys.Clashes();
  }
  return clashes;
}

// The buttons that end or start something must be reachable on the small screen.
QStringList ButtonsOutside(QWidget* window, const QString& name) {
  static const QStringList kKeyButtons = {"ok", "start", "cancel", "close"};
  QStringList outside;
  const QRect area = window->rect();
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(window)) continue;
    const QString text = button->text().remove(QLatin1Char('&')).toLower();
    if (!kKeyButtons.contains(text)) continue;
    const QRect place(button->mapTo(window, QPoint(0, 0)), button->size());
    if (!area.contains(place)) outside << name + ": \"" + button->text() + "\" lies outside";
  }
  return outside;
}

struct Made {
  std::function<void()> keep_alive;  // holds what the window needs while it is checked
  QWidget* window = nullptr;
};

}  // namespace

class WindowFitTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;
  FakeDesktop desktop_;
  TestFiles files_;
  jobs::TJobRow row_;
  std::vector<std::unique_ptr<QWidget>> windows_;
  std::unique_ptr<ui::MainWindow> main_;
  std::unique_ptr<settings::IniFile> settings_;
  std::unique_ptr<settings::IniFile> catalogue_;

  // Every top-level window and dialog, by name.
  QWidget* Make(const QString& name) {
    auto keep = [&](QWidget* window) {
      windows_.emplace_back(window);
      return window;
    };
    if (name == "main") return main_.get();
    if (name == "preferences") return keep(new ui::PreferencesDialog(*settings_));
    if (name == "format settings")
      return keep(new ui::FormatSettingsDialog(*settings_, *catalogue_));
    if (name == "file information") return keep(new ui::FileInfoWindow);
    if (name == "about") return keep(new ui::AboutBox(main_->Identity(), "https://site.test"));
    if (name == "folder chooser") return keep(new ui::FolderChooser);
    if (name == "progress") return keep(new ui::ProgressWindow);
    if (name == "report") {
      auto* report = new ui::RunReportWindow;
      jobs::TReportLine line;
      line.row = 0;
      line.source = row_.Caption;
      line.result = jobs::TJobResult::kFailed;
      line.reason = "disk full";
      report->ShowReport({line});
      return keep(report);
    }
    if (name == "pre-run check") return keep(new ui::PreRunCheckWindow);
    if (name == "apply edits") return keep(new ui::ApplyEditsDialog("clip.mkv", 3));
    if (name == "crop") return keep(new ui::CropDialog(row_));
    if (name == "trim") return keep(new ui::TrimDialog(row_));
    if (name == "watermark") return keep(new ui::WatermarkDialog(row_));
    if (name == "previewer")
      return keep(new ui::PreviewerWindow(std::make_shared<std::atomic<bool>>(false)));
    return nullptr;
  }

 private slots:
  void initTestCase() {
    files_ = FreshFiles("window-fit");
    settings_ = std::make_unique<settings::IniFile>(files_.settings_file);
    catalogue_ = std::make_unique<settings::IniFile>(files_.format_file);
    row_ = RowFor(SmallClip("fit_clip.mkv"), 2);
    main_ = std::make_unique<ui::MainWindow>(files_.Setup());
    app::InstallWindows(*main_);
    ui::InstallPreviewPane(*main_);  // as the program has it: the pane takes room
  }
  void cleanupTestCase() {
    windows_.clear();
    main_->SetExitWithoutAsking(true);
    main_.reset();
  }

  void everyWindowFitsASmallScreen_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"main", "preferences", "format settings", "file information", "about",
                             "folder chooser", "progress", "report", "pre-run check", "apply edits",
                             "crop", "trim", "watermark", "previewer"})
      QTest::newRow(name) << QString::fromLatin1(name);
  }
  void everyWindowFitsASmallScreen() {
    QFETCH(QString, name);
    QWidget* window = Make(name);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
    QVERIFY2(least.width() <= kSmallScreen.width() && least.height() <= kSmallScreen.height(),
             qPrintable(QStringLiteral("%1 needs at least %2 x %3")
                            .arg(name)
                            .arg(least.width())
                            .arg(least.height())));
    // As a window manager shows it on that screen: no larger than the screen.
    window->resize(window->size().boundedTo(kSmallScreen));
    QApplication::processEvents();
    const QStringList outside = ButtonsOutside(window, name);
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join('\n')));
    window->hide();
  }

  void altKeysAreUniqueInEveryWindowAndMenu_data() { everyWindowFitsASmallScreen_data(); }
  void altKeysAreUniqueInEveryWindowAndMenu() {
    QFETCH(QString, name);
    QWidget* window = Make(name);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QStringList clashes = WindowClashes(window, name) + MenuClashes(window, name);
    // A window with pages: the keys of each page with the window's own.
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
      for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        clashes << WindowClashes(window, name + " page " + tabs->tabText(i));
      }
    }
    clashes.removeDuplicates();
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
    window->hide();
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::WindowFitTest)
#include "window_fit_test.moc"
