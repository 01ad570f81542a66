/*
 * Edits the program's preferences on a working copy, preferences_, which is read from the settings
 * file on each show the program asks for. The controls write into that copy through their signals,
 * and Show sets every control from the copy with the signals that would echo back blocked. Ok
 * writes the whole copy in one batch and closes; Cancel drops it. The snapshot folder differs: one
 * chosen with Browse or typed and accepted is written to the file at once, on its own. The
 * snapshot switches are decided by the jobs model, and the quality slider and spin box are kept
 * equal.
 */
#include "ui/windows/preferences_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "settings/output_folder.h"
#include "settings/settings_keys.h"
#include "ui/common/dialog_service.h"
#include "ui/common/open_folder.h"
#include "ui/windows/folder_chooser.h"

namespace kestrel::ui {
namespace {

using jobs::TSnapshotSwitch;

// This order fixes the place of each check box in switches_; the names, grid cells and SwitchBox
// all index by it.
constexpr TSnapshotSwitch kSwitches[] = {TSnapshotSwitch::kFullSize, TSnapshotSwitch::kSmallSize,
                                         TSnapshotSwitch::kBmp, TSnapshotSwitch::kJpg};

// Shown as the tooltip of both the slider and the spin box.
const char* const kQualityHint =
    "Use Compression Quality to set the compression quality of the \r\n"
    "JPEG image when writing out a snapshot jpeg image. Higher compression \r\n"
    "results in a poorer picture quality, but a smaller file size. \r\n"
    "\r\n"
    " The higher the Compression Quality value (up to a maximum of 100), \r\n"
    "the better the image quality, but the larger the file size. \r\n"
    "The lower the Compression Quality value (to a minimum of 1),\r\n"
    " the smaller the resulting file size, but at the expense of picture quality.";

// Uses the explicit size, as a string_view need not end with a null character.
QString FromStd(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

}  // namespace

// Every control is created here, before the Build functions run, because they lay out and connect
// these members.
PreferencesDialog::PreferencesDialog(settings::IniFile& settings, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      folder_(new QLineEdit(this)),
      quality_slider_(new QSlider(Qt::Horizontal, this)),
      quality_spin_(new QSpinBox(this)),
      priority_(new QButtonGroup(this)),
      conversions_(new QSpinBox(this)),
      copy_when_fits_(new QCheckBox(
          QStringLiteral("Co&py streams that already fit the profile (no edits, bit rate not "
                         "above)"),
          this)),
      open_command_(new QLineEdit(this)),
      shut_down_command_(new QLineEdit(this)),
      browse_(new QPushButton(QStringLiteral("&Browse..."), this)),
      open_(new QPushButton(QStringLiteral("&Open"), this)),
      default_(new QPushButton(QStringLiteral("&Default"), this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("Preferences"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(BuildSnapshotGroup());
  layout->addWidget(BuildWorkGroup());
  layout->addWidget(BuildCommandGroup());
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(default_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  // Return in a field finishes what is typed there; it never closes the dialog.
  for (QPushButton* button : {browse_, open_, default_, ok_, cancel_}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  resize(480, 390);

  // The default chooser opens a FolderChooser on the box's text; SetFolderChooser can replace it,
  // and Browse calls whatever is set.
  SetFolderChooser([this](const QString& current) {
    FolderChooser chooser(this);
    return chooser.Choose(current);
  });
  connect(browse_, &QPushButton::clicked, this, &PreferencesDialog::Browse);
  connect(open_, &QPushButton::clicked, this, &PreferencesDialog::OpenFolder);
  // Default replaces the whole working copy, the snapshot folder included, and shows it; nothing
  // is written until Ok.
  connect(default_, &QPushButton::clicked, this, [this] {
    preferences_ = jobs::DefaultPreferences();
    Show();
  });
  connect(ok_, &QPushButton::clicked, this, &PreferencesDialog::Store);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* PreferencesDialog::BuildSnapshotGroup() {
  auto* group = new QGroupBox(QStringLiteral("Snapshot"), this);
  auto* grid = new QGridLayout(group);
  auto* folder_label = new QLabel(QStringLiteral("Snapshot folder:"), group);
  folder_label->setBuddy(folder_);
  folder_->setAccessibleName(QStringLiteral("Snapshot folder"));
  folder_->setToolTip(QStringLiteral("Type a folder and press Enter, or choose one with Browse"));
  // editingFinished can come both on Enter and on leaving the box; the equality check at the top
  // of FolderTyped turns the repeat into a no-op.
  connect(folder_, &QLineEdit::editingFinished, this, &PreferencesDialog::FolderTyped);
  grid->addWidget(folder_label, 0, 0);
  grid->addWidget(folder_, 0, 1, 1, 2);
  auto* folder_buttons = new QHBoxLayout;
  folder_buttons->addWidget(browse_);
  folder_buttons->addWidget(open_);
  grid->addLayout(folder_buttons, 0, 3);

  // Labels in kSwitches order.
  const char* const names[] = {"Full Size", "Small Size", "BMP", "JPG"};
  for (size_t i = 0; i < std::size(kSwitches); ++i) {
    switches_[i] = new QCheckBox(QString::fromLatin1(names[i]), group);
    const TSnapshotSwitch which = kSwitches[i];
    // clicked comes only from the user, not from setChecked, so Show and SwitchClicked setting the
    // boxes never call SwitchClicked again.
    connect(switches_[i], &QCheckBox::clicked, this, [this, which] { SwitchClicked(which); });
  }
  grid->addWidget(new QLabel(QStringLiteral("Snapshot size:"), group), 1, 0);
  grid->addWidget(switches_[0], 1, 1);
  grid->addWidget(switches_[1], 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Snapshot format:"), group), 2, 0);
  grid->addWidget(switches_[2], 2, 1);
  grid->addWidget(switches_[3], 2, 2);

  auto* quality_label = new QLabel(QStringLiteral("JPEG compression quality:"), group);
  quality_label->setBuddy(quality_spin_);
  for (auto* control : std::initializer_list<QWidget*>{quality_slider_, quality_spin_}) {
    control->setAccessibleName(QStringLiteral("JPEG compression quality"));
    control->setToolTip(QString::fromLatin1(kQualityHint));
  }
  // Both controls share the range from jobs; QualityChanged checks it again.
  quality_slider_->setRange(jobs::kMinJpegQuality, jobs::kMaxJpegQuality);
  quality_spin_->setRange(jobs::kMinJpegQuality, jobs::kMaxJpegQuality);
  quality_spin_->setSingleStep(1);
  // The quality is stepped with the arrows or the slider, never typed.
  if (auto* text = quality_spin_->findChild<QLineEdit*>()) text->setReadOnly(true);
  // Both controls feed QualityChanged, which sets the pair with signals blocked, so they do not
  // call each other in a loop.
  connect(quality_slider_, &QSlider::valueChanged, this, &PreferencesDialog::QualityChanged);
  connect(quality_spin_, &QSpinBox::valueChanged, this, &PreferencesDialog::QualityChanged);
  grid->addWidget(quality_label, 3, 0);
  grid->addWidget(quality_slider_, 3, 1, 1, 2);
  grid->addWidget(quality_spin_, 3, 3);
  auto* note =
      new QLabel(QStringLiteral("(The higher the value, the better the image quality.)"), group);
  grid->addWidget(note, 4, 1, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  return group;
}

QWidget* PreferencesDialog::BuildWorkGroup() {
  auto* box = new QWidget(this);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* priority_group = new QGroupBox(QStringLiteral("Work priority"), box);
  auto* row = new QHBoxLayout(priority_group);
  // A button's id is its index in kPriorityNames, and that id is the value kept in
  // preferences_.priority.
  for (int id = 0; id < static_cast<int>(std::size(jobs::kPriorityNames)); ++id) {
    auto* button = new QRadioButton(FromStd(jobs::kPriorityNames[id]), priority_group);
    priority_->addButton(button, id);
    row->addWidget(button);
  }
  // idClicked comes only from clicks, so Show checking a button writes nothing back.
  connect(priority_, &QButtonGroup::idClicked, this,
          [this](int id) { preferences_.priority = id; });
  layout->addWidget(priority_group);

  auto* conversions_row = new QHBoxLayout;
  auto* conversions_label = new QLabel(QStringLiteral("Files &converted at once:"), box);
  conversions_label->setBuddy(conversions_);
  // The range runs from 1 up to the limit from jobs; Show sets the value with signals blocked, so
  // only the user's changes reach preferences_.
  conversions_->setRange(1, jobs::MaxConversionsAtOnce());
  conversions_->setAccessibleName(QStringLiteral("Files converted at once"));
  connect(conversions_, &QSpinBox::valueChanged, this,
          [this](int value) { preferences_.conversions_at_once = value; });
  conversions_row->addWidget(conversions_label);
  conversions_row->addWidget(conversions_);
  conversions_row->addStretch();
  layout->addLayout(conversions_row);
  // toggled is also sent by setChecked, hence the blocker around it in Show.
  connect(copy_when_fits_, &QCheckBox::toggled, this,
          [this](bool on) { preferences_.copy_when_fits = on; });
  layout->addWidget(copy_when_fits_);
  return box;
}

QWidget* PreferencesDialog::BuildCommandGroup() {
  auto* group = new QGroupBox(QStringLiteral("Commands"), this);
  auto* form = new QFormLayout(group);
  open_command_->setAccessibleName(QStringLiteral("Command that opens a folder"));
  shut_down_command_->setAccessibleName(QStringLiteral("Command that shuts the computer down"));
  form->addRow(QStringLiteral("Open a &folder with:"), open_command_);
  form->addRow(QStringLiteral("&Shut down with:"), shut_down_command_);
  // textEdited, unlike textChanged, is not sent by setText, so Show needs no blocker for these two
  // boxes.
  connect(open_command_, &QLineEdit::textEdited, this,
          [this](const QString& text) { preferences_.open_folder_command = text.toStdString(); });
  connect(shut_down_command_, &QLineEdit::textEdited, this,
          [this](const QString& text) { preferences_.shut_down_command = text.toStdString(); });
  return group;
}

// Replaces the function Browse calls: it gets the box's text and returns the folder chosen, or an
// empty string.
void PreferencesDialog::SetFolderChooser(std::function<QString(const QString&)> choose) {
  choose_folder_ = std::move(choose);
}

// Returns the check box for a switch, or null for one not in kSwitches.
QCheckBox* PreferencesDialog::SwitchBox(TSnapshotSwitch which) const {
  for (size_t i = 0; i < std::size(kSwitches); ++i)
    if (kSwitches[i] == which) return switches_[i];
  return nullptr;
}

// Only a show the program asks for reloads, so restoring a minimized dialog keeps the unsaved
// edits.
void PreferencesDialog::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) Load();
  QDialog::showEvent(event);
}

// Any unsaved edits are dropped: the working copy is read from the file again.
void PreferencesDialog::Load() {
  preferences_ = jobs::LoadPreferences(settings_);
  Show();
}

void PreferencesDialog::Show() {
  folder_->setText(QString::fromStdString(preferences_.snapshot_folder));
  for (size_t i = 0; i < std::size(kSwitches); ++i)
    switches_[i]->setChecked(jobs::SwitchOn(preferences_, kSwitches[i]));
  {
    // Both are set with signals blocked, so QualityChanged does not run for a value that came from
    // the copy.
    const QSignalBlocker block_slider(quality_slider_);
    const QSignalBlocker block_spin(quality_spin_);
    quality_slider_->setValue(preferences_.jpeg_quality);
    quality_spin_->setValue(preferences_.jpeg_quality);
  }
  // The quality only matters for JPG snapshots, so its controls are disabled while jpg is off.
  quality_slider_->setEnabled(preferences_.jpg);
  quality_spin_->setEnabled(preferences_.jpg);
  // A stored priority outside the four leaves none chosen.
  priority_->setExclusive(false);
  // An exclusive group cannot uncheck its checked button, so exclusivity is lifted while each
  // button is set and restored afterwards.
  for (QAbstractButton* button : priority_->buttons())
    button->setChecked(priority_->id(button) == preferences_.priority);
  priority_->setExclusive(true);
  {
    const QSignalBlocker block(conversions_);
    conversions_->setValue(preferences_.conversions_at_once);
  }
  {
    const QSignalBlocker block(copy_when_fits_);
    copy_when_fits_->setChecked(preferences_.copy_when_fits);
  }
  open_command_->setText(QString::fromStdString(preferences_.open_folder_command));
  shut_down_command_->setText(QString::fromStdString(preferences_.shut_down_command));
}

// The check box has already changed its own state; the model decides.
void PreferencesDialog::SwitchClicked(TSnapshotSwitch which) {
  // The model sets the resulting state of all four switches, so every box is set from it, not only
  // the one clicked.
  jobs::ClickSwitch(preferences_, which);
  for (size_t i = 0; i < std::size(kSwitches); ++i)
    switches_[i]->setChecked(jobs::SwitchOn(preferences_, kSwitches[i]));
  quality_slider_->setEnabled(preferences_.jpg);
  quality_spin_->setEnabled(preferences_.jpg);
}

void PreferencesDialog::QualityChanged(int value) {
  // A value outside the range is ignored; one inside it sets both controls, with signals blocked
  // so the control that sent it does not echo it back.
  if (value < jobs::kMinJpegQuality || value > jobs::kMaxJpegQuality) return;
  preferences_.jpeg_quality = value;
  const QSignalBlocker block_slider(quality_slider_);
  const QSignalBlocker block_spin(quality_spin_);
  quality_slider_->setValue(value);
  quality_spin_->setValue(value);
}

PreferencesDialog::~PreferencesDialog() {
  // The focus leaving the folder box as it goes is not a typed folder.
  folder_->disconnect(this);
}

// An empty result or the folder already stored does nothing; any other folder is written to the
// file at once, without waiting for Ok.
void PreferencesDialog::Browse() {
  const QString chosen = choose_folder_(folder_->text());
  if (chosen.isEmpty() || chosen.toStdString() == preferences_.snapshot_folder) return;
  StoreFolder(chosen);
}

// A typed folder is checked on Enter and when the box is left: one that cannot be used is
// refused with the reason, and the box shows the stored folder again.
void PreferencesDialog::FolderTyped() {
  const QString typed = folder_->text();
  // Unchanged text returns at once, which also covers the call after a refusal has put the stored
  // folder back in the box.
  if (typed.toStdString() == preferences_.snapshot_folder) return;
  // What is stored is the folder the check returns, not the typed text.
  const settings::TypedFolder check = settings::CheckTypedFolder(typed.toStdString());
  if (!check.ok()) {
    folder_->setText(QString::fromStdString(preferences_.snapshot_folder));
    ShowMessage(this, QStringLiteral("Snapshot folder"),
                QStringLiteral("\"%1\" cannot be the snapshot folder: %2.")
                    .arg(typed.trimmed(), QString::fromStdString(check.error)),
                MessageIcon::kWarning);
    return;
  }
  StoreFolder(QString::fromStdString(check.folder));
}

void PreferencesDialog::StoreFolder(const QString& folder) {
  // Only this one key is written, straight away; on failure the box shows the stored folder again
  // and preferences_ keeps it. A successful write is not undone by Cancel.
  if (!settings_.WriteString(settings::kSettingsSection, settings::key::kSnapOutPutDir,
                             folder.toStdString())) {
    folder_->setText(QString::fromStdString(preferences_.snapshot_folder));
    ShowMessage(this, QStringLiteral("Warning"),
                QStringLiteral("The snapshot folder could not be stored. ") +
                    QString::fromStdString(settings_.LastErrMsg()),
                MessageIcon::kWarning);
    return;
  }
  preferences_.snapshot_folder = folder.toStdString();
  folder_->setText(folder);
}

// The stored folder is opened (made first when missing), as snapshots will use it. When
// it had to be replaced by the default folder, the box shows the replacement.
void PreferencesDialog::OpenFolder() {
  // A box holding two characters or fewer opens nothing.
  if (folder_->text().size() <= 2) return;
  // The stored folder is read before opening, so a replacement made by OpenStoredFolder shows up
  // as a different result.
  const std::string stored = settings::ReadSnapshotSettings(settings_).folder;
  const QString folder = OpenStoredFolder(this, settings_, settings::key::kSnapOutPutDir);
  // An empty result or the same folder leaves the box as it is; a different folder is taken into
  // the copy and shown.
  if (folder.isEmpty() || folder.toStdString() == stored) return;
  preferences_.snapshot_folder = folder.toStdString();
  folder_->setText(folder);
}

void PreferencesDialog::Store() {
  // All preferences go in one write; on failure the dialog stays open with the working copy, so Ok
  // can be pressed again.
  if (!settings_.WriteEntries(jobs::PreferenceEntries(preferences_))) {
    ShowMessage(this, QStringLiteral("Warning"),
                QStringLiteral("The preferences could not be stored. ") +
                    QString::fromStdString(settings_.LastErrMsg()),
                MessageIcon::kWarning);
    return;
  }
  accept();
}

}  // namespace kestrel::ui
