/*
 * Edits one profile in a modal dialog that keeps its own panel model and writes only on Ok. Each
 * show asked for by the program reloads the current profile from the settings file into the picker
 * and the panel. A profile chosen in the picker, or Default, reloads only the panel, and every
 * change to the panel is followed by Refresh so the boxes show it. Store first checks any typed
 * box that still holds a value, then builds all entries and stops on the first incomplete box.
 * Only after one successful write does it emit Stored and close.
 */
#include "ui/windows/format_settings_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "jobs/format_dialog_store.h"
#include "settings/settings_keys.h"
#include "ui/common/dialog_service.h"
#include "ui/format/format_boxes.h"
#include "ui/format/profile_picker_box.h"

namespace kestrel::ui {

using jobs::TPanelBox;

// panel_ is declared before picker_ and boxes_, so it is already built when boxes_ takes it by
// reference here.
FormatSettingsDialog::FormatSettingsDialog(settings::IniFile& settings,
                                           const settings::IniFile& catalogue, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      panel_(settings, catalogue),
      picker_(new ProfilePickerBox(settings, this, PickerChoice::kEditOnly)),
      boxes_(new FormatBoxes(panel_, BoxStoring::kEditOnly, this)),
      default_(new QPushButton(QStringLiteral("&Default"), this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("Settings"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* format_row = new QHBoxLayout;
  auto* format_label = new QLabel(QStringLiteral("Output Format:"), this);
  // The label is tied to the picker's inner format box rather than to the picker widget as a
  // whole.
  format_label->setBuddy(picker_->FormatBox());
  format_row->addWidget(format_label);
  format_row->addWidget(picker_, 1);
  layout->addLayout(format_row);
  layout->addWidget(boxes_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(default_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  ok_->setDefault(false);
  ok_->setAutoDefault(false);  // Return in a typed box checks that box; it does not store
  cancel_->setAutoDefault(false);
  default_->setAutoDefault(false);
  resize(475, 370);

  // Choosing a profile in the picker only reloads the panel; the settings file is touched by Ok
  // alone.
  connect(picker_, &ProfilePickerBox::ProfileChosen, this, &FormatSettingsDialog::ProfileChosen);
  connect(default_, &QPushButton::clicked, this, &FormatSettingsDialog::ApplyDefaults);
  // Ok runs Store, which can keep the dialog open when a box needs attention or the write fails.
  connect(ok_, &QPushButton::clicked, this, &FormatSettingsDialog::Store);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// A spontaneous show, such as restoring a minimized window, comes from the window system and keeps
// the unsaved edits; only a show the program asks for reloads.
void FormatSettingsDialog::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) Load();
  QDialog::showEvent(event);
}

// The picker shows the stored profile; its name is the one Ok stores, so that the main
// window's picker finds the same row again.
void FormatSettingsDialog::Load() {
  code_ = settings::ReadFormatCode(settings_);
  name_ = QString::fromStdString(
      settings::ReadFormatName(settings_, settings::FormatNameReader::kPicker));
  picker_->SetCurrentName(name_);
  picker_->Build();
  // The load rule differs from the one ProfileChosen passes for the same panel.
  panel_.Load(code_, jobs::TPanelLoadRule::kDialogShow);
  boxes_->Refresh();
}

// code_ and name_ follow the picker, so Store writes the chosen profile and Stored reports it.
void FormatSettingsDialog::ProfileChosen(int code, const QString& name) {
  code_ = code;
  name_ = name;
  panel_.Load(code_, jobs::TPanelLoadRule::kDialogProfileChange);
  boxes_->Refresh();
}

// Only the panel's values are reset; the profile in code_ and name_ stays, and nothing is written
// until Ok.
void FormatSettingsDialog::ApplyDefaults() {
  panel_.SelectDefaults();
  boxes_->Refresh();
}

// A typed value is checked as when its box is left, for a box still holding the focus
// (Ok reached with its shortcut): a value that had to be corrected is shown first.
bool FormatSettingsDialog::CheckTypedBoxes() {
  for (TPanelBox box : jobs::kPanelBoxes) {
    const jobs::TPanelBoxState& state = panel_.Box(box);
    // Boxes that take no typed value, are disabled or are empty are skipped.
    if (!jobs::IsTypedBox(box) || !state.enabled || state.text.empty()) continue;
    std::vector<jobs::TPanelMessage> messages;
    panel_.CheckTyped(box, messages);
    if (messages.empty()) continue;
    // Only the first box with messages is reported and focused; later boxes are checked on the
    // next Ok.
    boxes_->Refresh();
    boxes_->ShowMessages(messages);
    boxes_->Box(box)->setFocus();
    return false;
  }
  return true;
}

void FormatSettingsDialog::Store() {
  // When a typed box had to be corrected, the dialog stays open so the change is seen before
  // anything is stored.
  if (!CheckTypedBoxes()) return;
  const jobs::TFormatDialogStore store = jobs::FormatDialogEntries(
      panel_, name_.toStdString(), picker_->Model().Picker().CategoryStateEntries());
  // An incomplete box keeps the dialog open with its messages and the focus on it; nothing has
  // been written yet.
  if (store.incomplete) {
    boxes_->ShowMessages(store.messages);
    boxes_->Box(*store.incomplete)->setFocus();
    return;
  }
  // All entries go in one write; on failure the dialog stays open with code_ and name_ unchanged,
  // so Ok can be pressed again.
  if (!settings_.WriteEntries(store.entries)) {
    ShowMessage(this, QStringLiteral("Warning"),
                QStringLiteral("The settings could not be stored. ") +
                    QString::fromStdString(settings_.LastErrMsg()),
                MessageIcon::kWarning);
    return;
  }
  // Stored is emitted only after the write succeeded, and before accept closes the dialog.
  emit Stored(code_, name_);
  accept();
}

}  // namespace kestrel::ui
