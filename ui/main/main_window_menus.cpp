// The menus of the main window: File, Edit, Tools (skins, preferences), Help, and the
// list menu that the list's right click and the "&Edit" button open.
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <optional>

#include "app/skins.h"
#include "settings/locations.h"
#include "settings/settings_keys.h"
#include "ui/common/desktop_service.h"
#include "ui/common/dialog_service.h"
#include "ui/common/skin_style.h"
#include "ui/format/profile_picker_box.h"
#include "ui/main/job_list_model.h"
#include "ui/main/main_window.h"

namespace kestrel::ui {
namespace {

using jobs::TJobCommand;

// The addresses of the Help menu: settings keys with build-time defaults (empty here: the
// entries are hidden until someone configures them).
#ifndef KESTREL_WEB_SITE_URL
#define KESTREL_WEB_SITE_URL ""
#endif
#ifndef KESTREL_SUPPORT_URL
#define KESTREL_SUPPORT_URL ""
#endif
// The web site key; ConfiguredUrl tells the two keys apart by comparing against this value alone.
constexpr std::string_view kWebSiteKey = "WebSiteUrl";
constexpr std::string_view kSupportKey = "SupportUrl";

std::string ConfiguredUrl(const settings::IniFile& settings, std::string_view key) {
  // Any key other than kWebSiteKey, not only kSupportKey, takes the support default as its
  // fallback. With neither the setting nor the build define present, the result is empty, and
  // UpdateHelpMenu then hides the entry.
  const char* fallback = key == kWebSiteKey ? KESTREL_WEB_SITE_URL : KESTREL_SUPPORT_URL;
  return settings.ReadString(settings::kSettingsSection, key, fallback);
}

// The user guide beside the program, else where it is installed.
QString UserGuidePath() {
  // The candidate paths below append file names directly to this string; no separator is added
  // here.
  const QString exe_dir = QString::fromStdString(settings::ExecutableDir());
  // The candidates are tried in order, so a guide beside the executable wins over the one under
  // ../share/doc/kestrel.
  for (const QString& candidate :
       {exe_dir + QStringLiteral("kestrel-guide.html"),
        exe_dir + QStringLiteral("../share/doc/kestrel/kestrel-guide.html")}) {
    // cleanPath folds the second candidate's "..", so for example
    // dir/bin/../share/doc/kestrel/kestrel-guide.html becomes
    // dir/share/doc/kestrel/kestrel-guide.html before it reaches QUrl::fromLocalFile.
    if (QFileInfo::exists(candidate)) return QDir::cleanPath(candidate);
  }
  // An empty path tells OpenUserGuide that neither candidate exists, and it warns that the guide
  // is not installed.
  return {};
}

}  // namespace

// Creates the menu bar in the order File, Edit, Tools, Help, then the popup list menu. It wires
// each toolbar button to the same slot as its menu entry. It must run before SetToolWindow, which
// dereferences file_settings_ and preference_.
void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  QAction* add = file->addAction(QStringLiteral("&Add"), this, &MainWindow::AddWithDialog);
  add->setShortcut(QKeySequence::Open);
  file_remove_ = file->addAction(QStringLiteral("&Remove"), this, &MainWindow::RemoveSelected);
  file_clear_ = file->addAction(QStringLiteral("&Clear"), this, &MainWindow::ClearList);
  file_start_ = file->addAction(QStringLiteral("&Start"), this, &MainWindow::StartConversion);
  // The format settings dialog: the profile's settings in one place, "center" zoom among
  // them. Enabled once the dialog is installed.
  file_settings_ = file->addAction(QStringLiteral("Format Se&ttings..."));
  // SetToolWindow re-enables this entry once a kFormatSettings handler is stored, and disables it
  // again if that handler is cleared.
  file_settings_->setEnabled(false);
  file->addSeparator();
  // Exit goes through close(), so it takes the same closeEvent path as the window's own close
  // button.
  file->addAction(QStringLiteral("&Exit"), this, &QWidget::close);

  BuildEditMenu();
  BuildToolsMenu();
  BuildHelpMenu();
  BuildListMenu();

  connect(add_button_, &QToolButton::clicked, this, &MainWindow::AddWithDialog);
  connect(remove_button_, &QToolButton::clicked, this, &MainWindow::RemoveSelected);
  connect(clear_button_, &QToolButton::clicked, this, &MainWindow::ClearList);
  connect(start_button_, &QToolButton::clicked, this, &MainWindow::StartConversion);
  connect(exit_button_, &QToolButton::clicked, this, &QWidget::close);
  // The list menu opens just below the button: its local point (0, height) is mapped to the
  // screen. For example, a 24-pixel-high button whose top-left corner is at global (100, 50) opens
  // the menu at (100, 74).
  connect(edit_button_, &QToolButton::clicked, this,
          [this] { ShowListMenu(edit_button_->mapToGlobal(QPoint(0, edit_button_->height()))); });
  // This handler is shared by the toolbar button and the File menu entry. The button is never
  // disabled, so the null check here keeps a click from doing anything until a handler is
  // installed.
  auto open_settings = [this] {
    if (!tool_windows_[static_cast<size_t>(ToolWindow::kFormatSettings)]) return;
    picker_->SaveCategoryState();
    tool_windows_[static_cast<size_t>(ToolWindow::kFormatSettings)]();
  };
  connect(settings_button_, &QToolButton::clicked, this, open_settings);
  connect(file_settings_, &QAction::triggered, this, open_settings);
}

// The entries must stay in the same order as kListMenuCommands, because UpdateListMenu matches
// actions to commands by position, separators included. Adding or moving an entry here needs the
// same change there.
void MainWindow::BuildListMenu() {
  list_menu_ = new QMenu(this);
  list_menu_->addAction(QStringLiteral("&Crop"), this, [this] { OpenRowDialog(RowDialog::kCrop); });
  list_menu_->addAction(QStringLiteral("&Trim"), this, [this] { OpenRowDialog(RowDialog::kTrim); });
  list_menu_->addAction(QStringLiteral("&Video Effects && Watermark"), this,
                        [this] { OpenRowDialog(RowDialog::kEffects); });
  list_menu_->addAction(QStringLiteral("A&pply Edits to Checked Files..."), this,
                        &MainWindow::ApplyEditsToChecked);
  list_menu_->addSeparator();
  list_menu_->addAction(QStringLiteral("Add"), this, &MainWindow::AddWithDialog);
  list_menu_->addAction(QStringLiteral("Remove"), this, &MainWindow::RemoveSelected);
  list_menu_->addAction(QStringLiteral("Clear"), this, &MainWindow::ClearList);
  list_menu_->addAction(QStringLiteral("Start"), this, &MainWindow::StartConversion);
  list_menu_->addSeparator();
  list_menu_->addAction(QStringLiteral("File &Information"), this,
                        [this] { OpenRowDialog(RowDialog::kFileInfo); });
  // The enabled states are recomputed each time the menu is about to open, whether from a right
  // click or from the Edit button.
  connect(list_menu_, &QMenu::aboutToShow, this, &MainWindow::UpdateListMenu);
}

// As with the list menu, these entries pair by position with kEditMenuCommands, separators
// included.
void MainWindow::BuildEditMenu() {
  edit_menu_ = menuBar()->addMenu(QStringLiteral("&Edit"));
  edit_menu_->addAction(QStringLiteral("&Crop"), this, [this] { OpenRowDialog(RowDialog::kCrop); });
  edit_menu_->addAction(QStringLiteral("&Trim"), this, [this] { OpenRowDialog(RowDialog::kTrim); });
  edit_menu_->addAction(QStringLiteral("&Video Effects && Watermark"), this,
                        [this] { OpenRowDialog(RowDialog::kEffects); });
  edit_menu_->addSeparator();
  edit_menu_->addAction(QStringLiteral("Check &All"), this,
                        [this] { ChangeChecks(&jobs::TJobList::CheckAll); });
  edit_menu_->addAction(QStringLiteral("&Uncheck All"), this,
                        [this] { ChangeChecks(&jobs::TJobList::UncheckAll); });
  edit_menu_->addAction(QStringLiteral("&Reverse Check"), this,
                        [this] { ChangeChecks(&jobs::TJobList::ReverseCheck); });
  edit_menu_->addSeparator();
  edit_menu_->addAction(QStringLiteral("C&heck"), this, [this] {
    // jobs_ is changed directly, so the model is told afterwards that the check states changed.
    jobs_.Check();
    job_model_->ChecksChanged();
  });
  edit_menu_->addAction(QStringLiteral("U&ncheck"), this, [this] {
    jobs_.Uncheck();
    job_model_->ChecksChanged();
  });
  connect(edit_menu_, &QMenu::aboutToShow, this, &MainWindow::UpdateEditMenu);
}

// The commands of the list menu and the Edit menu, entry by entry (nullopt: a separator).
namespace {
// Position i describes the i-th action of list_menu_. There are 11 slots, and the two nullopt
// slots line up with the two addSeparator calls, because QMenu::actions() lists separators as
// actions too.
const std::optional<TJobCommand> kListMenuCommands[] = {
    TJobCommand::kCrop,  TJobCommand::kTrim, TJobCommand::kEffects, TJobCommand::kApplyEdits,
    std::nullopt,        TJobCommand::kAdd,  TJobCommand::kRemove,  TJobCommand::kClear,
    TJobCommand::kStart, std::nullopt,       TJobCommand::kFileInfo};
// There are 10 slots: the Edit menu's 8 commands and its 2 separators, in build order.
const std::optional<TJobCommand> kEditMenuCommands[] = {
    TJobCommand::kCrop,     TJobCommand::kTrim,       TJobCommand::kEffects,      std::nullopt,
    TJobCommand::kCheckAll, TJobCommand::kUncheckAll, TJobCommand::kReverseCheck, std::nullopt,
    TJobCommand::kCheck,    TJobCommand::kUncheck};
}  // namespace

namespace {

// Enables each entry of a menu built from `commands` by the rules of `place`.
template <size_t N>
void UpdateMenu(QMenu* menu, const std::optional<TJobCommand> (&commands)[N],
                jobs::TCommandPlace place,
                const std::function<jobs::TCommandContext(TJobCommand)>& context) {
  // The loop stops at the shorter of the action list and the command table, so extra actions are
  // left untouched. Separator slots are skipped.
  const QList<QAction*> actions = menu->actions();
  // For example, in the list menu i = 4 is the first separator and is skipped, while i = 5 is Add,
  // judged with TCommandPlace::kListMenu and its own context.
  for (int i = 0; i < actions.size() && i < static_cast<int>(N); ++i)
    if (const auto command = commands[i])
      actions[i]->setEnabled(jobs::CommandEnabled(*command, place, context(*command)));
}

}  // namespace

void MainWindow::UpdateListMenu() {
  // The lambda runs once per non-separator slot, so CommandContext is called 9 times each time the
  // list menu opens.
  UpdateMenu(list_menu_, kListMenuCommands, jobs::TCommandPlace::kListMenu,
             [this](TJobCommand command) { return CommandContext(command); });
}

void MainWindow::UpdateEditMenu() {
  // The same commands, such as Crop, are judged here with TCommandPlace::kEditMenu, so their state
  // can differ from the list menu's; CommandContext runs 8 times per opening.
  UpdateMenu(edit_menu_, kEditMenuCommands, jobs::TCommandPlace::kEditMenu,
             [this](TJobCommand command) { return CommandContext(command); });
}

void MainWindow::ShowListMenu(const QPoint& global_position) {
  list_menu_->popup(global_position);
}

// Skin entry i stands for skin number i. The Skin submenu holds only these entries, so
// UpdateSkinMenu and ChooseSkin can walk skin_menu_->actions() by index.
void MainWindow::BuildToolsMenu() {
  QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
  skin_menu_ = tools->addMenu(QStringLiteral("&Skin"));
  for (int skin = 0; skin < static_cast<int>(app::kSkinNames.size()); ++skin) {
    QAction* entry = skin_menu_->addAction(
        QString::fromUtf8(app::kSkinNames[skin].data(), app::kSkinNames[skin].size()));
    entry->setCheckable(true);
    // The skin index is captured by value, so each entry keeps its own number.
    connect(entry, &QAction::triggered, this, [this, skin](bool checked) {
      if (checked) {
        ChooseSkin(skin);
      } else {
        UpdateSkinMenu();  // choosing the checked entry changes nothing
      }
    });
  }
  // The check marks are re-read from the stored skin setting each time the submenu opens.
  connect(skin_menu_, &QMenu::aboutToShow, this, &MainWindow::UpdateSkinMenu);
  // This entry stays disabled until SetToolWindow stores a kPreferences handler. The null check
  // repeats that guard at call time.
  preference_ = tools->addAction(QStringLiteral("&Preferences..."), this, [this] {
    if (tool_windows_[static_cast<size_t>(ToolWindow::kPreferences)])
      tool_windows_[static_cast<size_t>(ToolWindow::kPreferences)]();
  });
  preference_->setEnabled(false);
}

void MainWindow::UpdateSkinMenu() {
  // The check mark follows the stored index through SkinForNumber. When checked_entry is empty, no
  // entry is checked; when it is 2, only the third entry is.
  const app::SkinChoice choice = app::SkinForNumber(settings::ReadSkinIndex(settings_));
  const QList<QAction*> entries = skin_menu_->actions();
  for (int i = 0; i < entries.size(); ++i)
    entries[i]->setChecked(choice.checked_entry && *choice.checked_entry == i);
}

void MainWindow::ChooseSkin(int skin) {
  // The window is shown again after ApplySkin only if it was visible before, so choosing a skin
  // never shows a hidden window.
  const bool was_visible = isVisible();
  hide();
  ApplySkin(skin);
  const QList<QAction*> entries = skin_menu_->actions();
  // The marks are set from the chosen index, not read back from the settings, because the write
  // below comes later and may fail.
  for (int i = 0; i < entries.size(); ++i) entries[i]->setChecked(i == skin);
  if (was_visible) show();
  // If storing fails, the skin stays applied for this session, and the warning carries the
  // settings file's last error text.
  if (!settings_.WriteInteger(settings::kSettingsSection, settings::key::kSkinIndex, skin))
    ShowNotice(QStringLiteral("Warning"), QStringLiteral("The skin could not be stored. ") +
                                              QString::fromStdString(settings_.LastErrMsg()));
}

void MainWindow::BuildHelpMenu() {
  help_menu_ = menuBar()->addMenu(QStringLiteral("&Help"));
  QAction* help = help_menu_->addAction(QStringLiteral("&Help"), this, &MainWindow::OpenUserGuide);
  help->setShortcut(QKeySequence::HelpContents);
  web_site_ = help_menu_->addAction(QStringLiteral("&Web Site"), this,
                                    [this] { OpenConfiguredUrl(kWebSiteKey); });
  support_ = help_menu_->addAction(QStringLiteral("&Support and Contact"), this,
                                   [this] { OpenConfiguredUrl(kSupportKey); });
  help_menu_->addSeparator();
  help_menu_->addAction(QStringLiteral("&About"), this, &MainWindow::ShowAbout);
  connect(help_menu_, &QMenu::aboutToShow, this, &MainWindow::UpdateHelpMenu);
  // Called once now so the entries start hidden or shown correctly, then again at each opening
  // from the current settings.
  UpdateHelpMenu();
}

// The settings are read on every call, with the same key-then-build-default rule the Help menu
// uses.
QString MainWindow::WebSiteAddress() const {
  return QString::fromStdString(ConfiguredUrl(settings_, kWebSiteKey));
}

void MainWindow::UpdateHelpMenu() {
  // An entry is shown only when its address, after the fallback is applied, is non-empty.
  web_site_->setVisible(!ConfiguredUrl(settings_, kWebSiteKey).empty());
  support_->setVisible(!ConfiguredUrl(settings_, kSupportKey).empty());
}

void MainWindow::OpenUserGuide() {
  const QString guide = UserGuidePath();
  if (guide.isEmpty()) {
    ShowNotice(QStringLiteral("Warning"), QStringLiteral("The user guide is not installed."));
    return;
  }
  // fromLocalFile turns the cleaned path into a file URL for the desktop service. A failed open
  // names the path in the warning.
  if (!Desktop().OpenUrl(QUrl::fromLocalFile(guide)))
    ShowNotice(QStringLiteral("Warning"),
               QStringLiteral("The user guide could not be opened: ") + guide);
}

void MainWindow::OpenConfiguredUrl(std::string_view key) {
  const QString address = QString::fromStdString(ConfiguredUrl(settings_, key));
  // If the address is empty when the entry is triggered, nothing opens and nothing is said.
  if (address.isEmpty()) return;
  if (!Desktop().OpenUrl(QUrl(address)))
    ShowNotice(QStringLiteral("Warning"), QStringLiteral("Could not open ") + address);
}

void MainWindow::ShowAbout() {
  // An installed About handler replaces the built-in information message entirely.
  if (tool_windows_[static_cast<size_t>(ToolWindow::kAbout)]) {
    tool_windows_[static_cast<size_t>(ToolWindow::kAbout)]();
    return;
  }
  ShowMessage(this, QStringLiteral("About"),
              QString::fromStdString(identity_.AppTitle() + identity_.VersionText()),
              MessageIcon::kInformation);
}

// Passing an empty function removes the handler for that window. Both menu entries are recomputed
// on every call, whichever window was set, so each one tracks whether its own handler exists.
void MainWindow::SetToolWindow(ToolWindow window, std::function<void()> open) {
  tool_windows_[static_cast<size_t>(window)] = std::move(open);
  preference_->setEnabled(
      static_cast<bool>(tool_windows_[static_cast<size_t>(ToolWindow::kPreferences)]));
  file_settings_->setEnabled(
      static_cast<bool>(tool_windows_[static_cast<size_t>(ToolWindow::kFormatSettings)]));
}

}  // namespace kestrel::ui
