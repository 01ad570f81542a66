// The main window driven through its widgets with mouse and key events: the format panel's
// typed boxes and lists, the profile picker, the job list and its menus, the skins, the
// Help menu, the output folder row and closing.
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "settings/settings_keys.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/common/skin_style.h"
#include "ui/format/format_boxes.h"
#include "ui/format/profile_picker_box.h"
#include "ui/main/job_list_model.h"
#include "ui/main/job_list_view.h"
#include "ui/main/main_window.h"

namespace kestrel::uitest {
namespace {

using jobs::TPanelBox;

// Reads one key of a profile's section from the settings file the window writes, so a test checks
// what was stored and not only what a box shows. The code picks the section through
// settings::ProfileSection, and the tests here pass 1 for the profile a fresh window starts with.
// A missing key yields "(none)", which no test expects, so a value that was never written fails
// the comparison.
std::string Stored(const TestFiles& files, int code, const char* key) {
  return settings::IniFile(files.settings_file)
      .ReadString(settings::ProfileSection(code), key, "(none)");
}

// Matches the text exactly, including the ampersand before a mnemonic letter, so the File menu's
// "&Remove" and the list menu's "Remove" are looked up differently. It returns the first matching
// entry, or null when no entry has that text.
QAction* ActionNamed(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}

// The window's menu bar entry opened and closed again, so that its entries are updated.
void OpenAndCloseMenu(QMenu* menu) {
  // Pops the menu at the screen's top-left corner, since only the showing matters and not the
  // position. It then waits up to two seconds for the menu to become visible, so the menu is
  // really shown before it is closed without choosing anything. The result of that wait is not
  // checked.
  menu->popup(QPoint(0, 0));
  WaitUntil([&] { return menu->isVisible(); }, 2000);
  menu->close();
}

}  // namespace

// Each private slot is one Qt Test case, and init and cleanup run around every one of them. The
// fakes are members, so they outlive every window a test builds.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Stands in for message boxes and file and folder dialogs. Tests read the recorded messages
  // (text, title, icon) and set files_to_open, folder_to_choose and answer before the click that
  // asks for them.
  FakeDialogs dialogs_;
  // Records the URLs and folders the window hands to the desktop, so nothing is really opened.
  FakeDesktop desktop_;
  // Holds the paths of the test's fresh folder, settings file, format file and output folder. Each
  // Open or FreshFiles call replaces them.
  TestFiles files_;
  // Owned here, so that replacing or resetting the pointer destroys the previous window.
  std::unique_ptr<ui::MainWindow> window_;

  // Creates fresh files under the given name, builds the window from their setup, shows it and
  // waits until it is exposed. A failed wait only warns, so the test goes on even with a window
  // that was never drawn.
  ui::MainWindow& Open(const std::string& name) {
    files_ = FreshFiles(name);
    window_ = std::make_unique<ui::MainWindow>(files_.Setup());
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) qWarning("window not exposed");
    return *window_;
  }
  // Looks up one of the format panel's combo boxes by its TPanelBox id.
  QComboBox* Box(TPanelBox box) { return window_->Boxes()->Box(box); }
  // Hands the clips to the fake open dialog, then presses Ctrl+O as a user would. Clips are added
  // while Adding() is true, so the helper waits up to 20 seconds for that to end before the test
  // looks at the list.
  void AddClips(const QStringList& clips) {
    dialogs_.files_to_open = clips;
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(WaitUntil([&] { return !window_->Adding(); }, 20000));
  }

 private slots:
  // Clears the recorded messages before each test. The fakes are members and would otherwise still
  // hold boxes shown by earlier tests, which would break every message count.
  void init() { dialogs_.messages.clear(); }
  // Turns off the exit question before the window is destroyed, so closing a window that still
  // holds jobs records no extra message in the fake dialogs.
  void cleanup() {
    if (window_) window_->SetExitWithoutAsking(true);
    window_.reset();
  }

  // Each row gives the text typed, the text the box must show after losing focus, and the expected
  // message and title, which are empty when no box may appear. "odd" turns 321x241 into 320x240,
  // and "zero" turns 0x0 into 2x2.
  void frameSizeIsCheckedWhenLeft_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::newRow("odd") << "321x241"
                         << "320x240"
                         << "Frame Size must be a multiple of 2.\nThe correct value:320x240"
                         << "Input Error!";
    QTest::newRow("zero") << "0x0"
                          << "2x2"
                          << "Frame Size must be a multiple of 2.\nThe correct value:2x2"
                          << "Input Error!";
    // Only the first key reaches an empty box freely: "abc" leaves "a".
    QTest::newRow("letters") << "abc"
                             << "<item 1>"
                             << "Frame Size is not a valid value!"
                             << "";
    QTest::newRow("even") << "640x480"
                          << "640x480"
                          << ""
                          << "";
  }
  // Runs each data row on a fresh window, so every row starts from the same box contents and an
  // unwritten settings file.
  void frameSizeIsCheckedWhenLeft() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    QFETCH(QString, title);
    Open("frame_size");
    // "<item 1>" is a marker for whatever the box's second list entry is, because the letter row
    // leaves the box showing that entry. The text is read from the box itself before anything is
    // typed.
    if (shown == "<item 1>") shown = Box(TPanelBox::kVideoSize)->itemText(1);
    TypeAndLeave(Box(TPanelBox::kVideoSize), typed);
    QCOMPARE(Box(TPanelBox::kVideoSize)->currentText(), shown);
    // An empty expected message means no box at all may appear. On failure, the texts of any boxes
    // that were shown are printed.
    if (message.isEmpty()) {
      QVERIFY2(dialogs_.messages.isEmpty(), qPrintable(dialogs_.Texts().join('|')));
    } else {
      QCOMPARE(dialogs_.messages.size(), 1);
      QCOMPARE(dialogs_.messages[0].text, message);
      QCOMPARE(dialogs_.messages[0].title, title);
    }
    // The stored value must equal the text shown, also for corrected and refused input. So leaving
    // the box writes what it ends up showing, not what was typed.
    QCOMPARE(QString::fromStdString(Stored(files_, 1, "paraVideoSize")), shown);
  }

  // Empties the edit part with select-all and Backspace, then types "15k0". The letter is refused
  // with exactly one message while the digits on either side are kept, so the box ends up showing
  // "150".
  void numberBoxesTakeDigitsOnly() {
    Open("numbers");
    QComboBox* rate = Box(TPanelBox::kVideoBitRate);
    rate->setFocus();
    rate->lineEdit()->selectAll();
    QTest::keyClick(rate, Qt::Key_Backspace);
    QTest::keyClicks(rate, "15k0");
    QCOMPARE(rate->currentText(), QString("150"));
    QCOMPARE(dialogs_.Texts(), QStringList{"Please enter a number."});
    QTest::keyClick(rate, Qt::Key_Return);  // Return stores the value like leaving
    QCOMPARE(Stored(files_, 1, "paraVideoBitRate"), std::string("150"));
    QCOMPARE(Stored(files_, 1, "iVideoBitRate"), std::string("-1"));
  }

  // A chosen item may store a value that differs from its caption. "100%" stores 256 and "mono 1
  // channel" stores 1, and neither choice shows any message.
  void choosingAnItemStoresItsValue() {
    Open("volume");
    QVERIFY(ChooseComboItem(Box(TPanelBox::kVolume), "100%"));
    QCOMPARE(Stored(files_, 1, "paraVolume"), std::string("256"));
    QVERIFY(ChooseComboItem(Box(TPanelBox::kChannel), "mono 1 channel"));
    QCOMPARE(Stored(files_, 1, "paraChannel"), std::string("1"));
    QVERIFY(dialogs_.messages.isEmpty());
  }

  // The window is built by hand here rather than through Open, so that format 100's AudioEncoder
  // can be set to "null" in the format file before the window reads it. Picking that profile must
  // disable all five audio boxes while the video encoder box stays enabled.
  void aNullAudioListDisablesTheAudioBoxes() {
    files_ = FreshFiles("null_audio");
    settings::IniFile(files_.format_file).WriteString("formatInfo100", "AudioEncoder", "null");
    window_ = std::make_unique<ui::MainWindow>(files_.Setup());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // Picks by category and then by entry name. The FormatCode check confirms that this entry is
    // format 100.
    QVERIFY(PickProfile(*window_, "Apple iPhone", "iPhone MPEG-4 Extra Video (*.mp4)"));
    QCOMPARE(window_->FormatCode(), 100);
    for (TPanelBox box : {TPanelBox::kSampleRate, TPanelBox::kAudioEncoder,
                          TPanelBox::kAudioBitRate, TPanelBox::kChannel, TPanelBox::kVolume})
      QVERIFY2(!Box(box)->isEnabled(), qPrintable(Box(box)->accessibleName()));
    QVERIFY(Box(TPanelBox::kVideoEncoder)->isEnabled());
  }

  // A pick writes both the code and the name under "settings". The picker's text and the panel's
  // code then follow the stored profile, 403.
  void pickingAProfileStoresAndLoadsIt() {
    Open("pick");
    QVERIFY(PickProfile(*window_, "Sony PSP", "PSP H.264/AVC Video (*.mp4)"));
    const settings::IniFile stored(files_.settings_file);
    QCOMPARE(stored.ReadString("settings", "FormatCode", ""), std::string("403"));
    QCOMPARE(stored.ReadString("settings", "FormatName", ""),
             std::string("PSP H.264/AVC Video (*.mp4)"));
    QCOMPARE(window_->Picker()->Text(), QString("PSP H.264/AVC Video (*.mp4)"));
    QCOMPARE(window_->Panel().Code(), 403);
  }

  void aClickOnACategoryLabelDoesNothing() {
    Open("label_click");
    ui::ProfilePickerBox* picker = window_->Picker();
    QTest::mouseClick(picker->ArrowButton(), Qt::LeftButton);
    QVERIFY(picker->ListVisible());
    ui::PickerListView* list = picker->List();
    const int rows = list->model()->rowCount();
    // The first row's rectangle gives the y of its centre. The clicks below land at x=60, on the
    // category label, and at x=8, in the glyph column. FormatCode staying absent (the "-" default)
    // shows that the label click chose nothing.
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(60, first.center().y()));
    QCOMPARE(list->model()->rowCount(), rows);  // not expanded
    QVERIFY(picker->ListVisible());             // nothing chosen
    QCOMPARE(settings::IniFile(files_.settings_file).ReadString("settings", "FormatCode", "-"),
             std::string("-"));
    // The glyph column expands; a double-click on the label collapses again.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(8, first.center().y()));
    // A click in the glyph column adds 9 rows under the first category, and the double-click on
    // the label takes exactly those rows away again.
    QCOMPARE(list->model()->rowCount(), rows + 9);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(60, first.center().y()));
    QCOMPARE(list->model()->rowCount(), rows);
    // A press anywhere else closes the list.
    QTest::mouseClick(window_->JobView()->viewport(), Qt::LeftButton);
    QVERIFY(!picker->ListVisible());
  }

  // Types 1234 and then presses Default. The box returns to the catalogue's 768 for profile 1, and
  // keys no box was touched for, such as paraZoom, are written as well.
  void defaultStoresTheCatalogueDefaults() {
    Open("default");
    TypeAndLeave(Box(TPanelBox::kVideoBitRate), "1234");
    QTest::mouseClick(window_->DefaultButton(), Qt::LeftButton);
    QCOMPARE(Box(TPanelBox::kVideoBitRate)->currentText(), QString("768"));
    QCOMPARE(Stored(files_, 1, "paraVideoBitRate"), std::string("768"));
    QCOMPARE(Stored(files_, 1, "paraZoom"), std::string("full"));
  }

  // Adds a valid clip, a text file named .avi, and the clip a second time, all in one call. The
  // open dialog is offered 36 filters, the first being "All Supported Video Formats (". Only one
  // job results: the broken file is reported once on the status line instead of in a box, and the
  // repeated clip is skipped.
  void addingSkipsWhatCannotBeOpenedInOneLine() {
    Open("add");
    const QString clip = QString::fromStdString(SmallClip("ui_add_clip.mkv"));
    const QString broken = QString::fromStdString(files_.folder + "/broken.avi");
    // Writes plain text under a video extension, so that opening this file fails.
    std::ofstream(broken.toStdString()) << "not a video";
    AddClips({clip, broken, clip});
    QCOMPARE(dialogs_.last_filters.size(), 36);
    QVERIFY(dialogs_.last_filters[0].startsWith("All Supported Video Formats ("));
    QCOMPARE(window_->Jobs().Count(), 1);
    QVERIFY(dialogs_.messages.isEmpty());  // no box per file
    QCOMPARE(window_->StatusLine(),
             QString("1 file could not be opened and was not added: broken.avi"));
    // Column 1 of the single row must read 0:00:02.
    QCOMPARE(window_->JobModel().data(window_->JobModel().index(0, 1), Qt::DisplayRole).toString(),
             QString("0:00:02"));
    // The same file again adds nothing.
    AddClips({clip});
    QCOMPARE(window_->Jobs().Count(), 1);
  }

  // The dropped folder is searched into its subfolder as well. b.mkv and inner/a.MKV (with an
  // upper-case extension) are added, while notes.txt is not. Because the drop adds files in the
  // background, the wait needs both the end of adding and a count of 2. The top-level file must
  // come first.
  void aDroppedFolderAddsItsMediaFiles() {
    Open("drop");
    namespace fs = std::filesystem;
    const std::string folder = files_.folder + "/dropped";
    fs::create_directories(folder + "/inner");
    fs::copy_file(SmallClip("ui_add_clip.mkv"), folder + "/b.mkv");
    fs::copy_file(SmallClip("ui_add_clip.mkv"), folder + "/inner/a.MKV");
    std::ofstream(folder + "/notes.txt") << "text";
    DropFiles(window_->JobView()->viewport(), {QString::fromStdString(folder)});
    QVERIFY(WaitUntil([&] { return !window_->Adding() && window_->Jobs().Count() == 2; }, 20000));
    QCOMPARE(window_->Jobs().Row(0).Caption, folder + "/b.mkv");
    QCOMPARE(window_->Jobs().Row(1).Caption, folder + "/inner/a.MKV");
  }

  void listKeysAndMenus() {
    Open("list_keys");
    const QString clip = QString::fromStdString(SmallClip("ui_add_clip.mkv"));
    const QString second = QString::fromStdString(files_.folder + "/second.mkv");
    std::filesystem::copy_file(clip.toStdString(), second.toStdString());
    AddClips({clip, second});
    ui::JobListView* view = window_->JobView();
    // The list menu opens on a right click, its entries enabled by the rules.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {},
                      view->visualRect(window_->JobModel().index(0, 1)).center());
    // Right-clicking the centre of row 0's column 1 must show the list menu within two seconds.
    QVERIFY(WaitUntil([&] { return window_->ListMenu()->isVisible(); }, 2000));
    QVERIFY(ActionNamed(window_->ListMenu(), "Remove")->isEnabled());
    QVERIFY(!ActionNamed(window_->ListMenu(), "&Crop")->isEnabled());  // no crop dialog yet
    window_->ListMenu()->close();
    // Space flips the current row's check box; Reverse Check flips them all.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Space);
    // Rows start checked, so Space on the current row 0 unchecks it.
    QVERIFY(!window_->Jobs().Row(0).Checked);
    // Shows and closes the Edit menu first, so its entries are updated before Reverse Check is
    // triggered.
    OpenAndCloseMenu(window_->EditMenu());
    ActionNamed(window_->EditMenu(), "&Reverse Check")->trigger();
    QVERIFY(window_->Jobs().Row(0).Checked);
    QVERIFY(!window_->Jobs().Row(1).Checked);
    // Delete removes the selected row; the row that moved up is selected.
    QTest::keyClick(view, Qt::Key_Delete);
    // Delete removes row 0, the current row, after which second.mkv sits at row 0 and is current.
    QCOMPARE(window_->Jobs().Count(), 1);
    QCOMPARE(view->currentIndex().row(), 0);
    QCOMPARE(window_->Jobs().Row(0).Caption, second.toStdString());
  }

  // The probe sleeps 30 ms for every path and reports success, so the 40 paths need not exist and
  // take about 1.2 s in all. The test waits until the first job appears while adding still runs,
  // then presses Clear, which must end adding at once. After 200 ms the list must still be empty,
  // so no late probe result fills it again.
  void clearDropsTheFilesStillBeingAdded() {
    files_ = FreshFiles("clear_adding");
    ui::MainWindowSetup setup = files_.Setup();
    setup.probe = [](const std::string&) {  // a slow disk
      QThread::msleep(30);
      return jobs::TProbeResult{true, 5000000, ""};
    };
    window_ = std::make_unique<ui::MainWindow>(setup);
    window_->show();
    QStringList names;
    for (int i = 0; i < 40; ++i)
      names << QString::fromStdString(files_.folder + "/f" + std::to_string(i) + ".avi");
    window_->AddPaths(names, false);
    QVERIFY(WaitUntil([&] { return window_->Jobs().Count() > 0; }, 10000));
    QVERIFY(window_->Adding());
    QTest::mouseClick(window_->ToolButton(jobs::TJobCommand::kClear), Qt::LeftButton);
    QVERIFY(!window_->Adding());
    QTest::qWait(200);
    QCOMPARE(window_->Jobs().Count(), 0);
  }

  // Unchecks the only row, so Start finds nothing to convert. It must show the warning with the
  // title "Warning", and no run may begin.
  void startWithoutACheckedRowWarns() {
    Open("no_check");
    AddClips({QString::fromStdString(SmallClip("ui_add_clip.mkv"))});
    ClickCheckBox(*window_, 0);
    QVERIFY(!window_->Jobs().Row(0).Checked);
    QTest::mouseClick(window_->ToolButton(jobs::TJobCommand::kStart), Qt::LeftButton);
    QCOMPARE(dialogs_.Texts(),
             QStringList{"No file is checked: check the box in front of each file to convert."});
    QCOMPARE(dialogs_.messages[0].title, QString("Warning"));
    QVERIFY(!window_->Run().Running());
  }

  // Stores skin 9, which is out of range, and applies skin 4 first, so reading 0 afterwards proves
  // that the constructor reset the skin instead of keeping the old one. No Skin menu entry is
  // checked then. Triggering entry 5 must apply skin 5 and store 5, leave the window visible, and
  // check entry 5 alone among entries 0 to 6.
  void aStoredSkinOutOfRangeStartsDefault() {
    files_ = FreshFiles("skin9");
    settings::IniFile(files_.settings_file).WriteInteger("settings", "skinIndex", 9);
    ui::ApplySkin(4);
    window_ = std::make_unique<ui::MainWindow>(files_.Setup());
    QCOMPARE(ui::CurrentSkin(), 0);
    OpenAndCloseMenu(window_->SkinMenu());
    for (QAction* entry : window_->SkinMenu()->actions()) QVERIFY(!entry->isChecked());
    // Choosing an entry applies it, checks it alone and stores its number.
    window_->show();
    window_->SkinMenu()->actions()[5]->trigger();
    QCOMPARE(ui::CurrentSkin(), 5);
    QVERIFY(window_->isVisible());
    QCOMPARE(settings::IniFile(files_.settings_file).ReadInteger("settings", "skinIndex", -1), 5);
    for (int i = 0; i < 7; ++i) QCOMPARE(window_->SkinMenu()->actions()[i]->isChecked(), i == 5);
  }

  // The window is never shown here; the menu is opened on its own. Without a WebSiteUrl, the Web
  // Site and Support entries stay hidden. After the key is written into the window's own settings,
  // reopening the menu shows Web Site, and triggering it hands exactly that URL to the fake
  // desktop.
  void helpMenuOpensWhatIsConfigured() {
    files_ = FreshFiles("help");
    window_ = std::make_unique<ui::MainWindow>(files_.Setup());
    OpenAndCloseMenu(window_->HelpMenu());
    QVERIFY(!ActionNamed(window_->HelpMenu(), "&Web Site")->isVisible());
    QVERIFY(!ActionNamed(window_->HelpMenu(), "&Support and Contact")->isVisible());
    window_->Settings().WriteString("settings", "WebSiteUrl", "https://example.org/kestrel");
    OpenAndCloseMenu(window_->HelpMenu());
    QAction* web = ActionNamed(window_->HelpMenu(), "&Web Site");
    QVERIFY(web->isVisible());
    web->trigger();
    QCOMPARE(desktop_.urls, QList<QUrl>{QUrl("https://example.org/kestrel")});
    // The user guide lies beside the program.
    ActionNamed(window_->HelpMenu(), "&Help")->trigger();
    // Help adds a second URL, a local file that must exist on disk.
    QCOMPARE(desktop_.urls.size(), 2);
    QVERIFY(desktop_.urls[1].isLocalFile());
    QVERIFY(QFileInfo::exists(desktop_.urls[1].toLocalFile()));
  }

  // The box starts with the output folder from the setup. Open must create that folder, which does
  // not exist yet, and hand it to the fake desktop.
  void outputFolderRow() {
    Open("output_row");
    QCOMPARE(window_->OutputDirBox()->text(), QString::fromStdString(files_.output_folder));
    // Open makes the missing folder and hands it to the file manager.
    QTest::mouseClick(window_->OpenButton(), Qt::LeftButton);
    QCOMPARE(desktop_.folders, QStringList{QString::fromStdString(files_.output_folder)});
    QVERIFY(std::filesystem::is_directory(files_.output_folder));
    // Without a working folder opener, Open says so.
    ui::SetDesktopService(nullptr);
    // With the desktop service removed, Open falls back to a command line built by this lambda,
    // which names a program that does not exist.
    ui::SetOpenFolderCommandLine([](const QString& folder) {
      return QStringLiteral("/nonexistent/kestrel-opener '%1'").arg(folder);
    });
    QTest::mouseClick(window_->OpenButton(), Qt::LeftButton);
    // Allows up to ten seconds for the failure to arrive as a message.
    const bool said = WaitUntil([&] { return !dialogs_.messages.isEmpty(); }, 10000);
    // Restores the command line and the desktop service before any check, because a failing
    // QVERIFY returns from the test at once and would leave them switched for the tests that
    // follow.
    ui::SetOpenFolderCommandLine({});
    ui::SetDesktopService(&desktop_);
    QVERIFY(said);
    QCOMPARE(dialogs_.Texts(),
             QStringList{"The folder " + QString::fromStdString(files_.output_folder) +
                         " could not be opened: \"/nonexistent/kestrel-opener '" +
                         QString::fromStdString(files_.output_folder) +
                         "'\" could not be run (the command is not installed)."});
    dialogs_.messages.clear();
    // Browse stores the chosen folder.
    dialogs_.folder_to_choose = QString::fromStdString(files_.folder + "/elsewhere");
    QTest::mouseClick(window_->BrowseButton(), Qt::LeftButton);
    QCOMPARE(window_->OutputDirBox()->text(), dialogs_.folder_to_choose);
    QCOMPARE(settings::IniFile(files_.settings_file).ReadString("settings", "OutPutDir", ""),
             files_.folder + "/elsewhere");
  }

  // The column shows what Start will write: the profile's extension and the next free
  // name, for rows added before and after the choice, and after a run what it wrote.
  void destinationFollowsTheProfile() {
    // For each profile code, the destination is the clip's base name with "_(new)" and that
    // profile's extension: 2603 gives .mp4, 2201 .mpg, 2700 .mp3 and 2500 .mkv. Each check waits
    // up to two seconds for the column to change.
    Open("destination");
    const QString clip = QString::fromStdString(SmallClip("dest_clip.mp4", 1));
    AddClips({clip});
    auto shown = [&] {
      return window_->JobModel().index(0, ui::JobListModel::kDestination).data().toString();
    };
    const struct {
      int code;
      const char* name;
    } cases[] = {{2603, "dest_clip_(new).mp4"},
                 {2201, "dest_clip_(new).mpg"},
                 {2700, "dest_clip_(new).mp3"},
                 {2500, "dest_clip_(new).mkv"}};
    for (const auto& c : cases) {
      QVERIFY2(PickProfile(*window_, c.code), qPrintable(QString::number(c.code)));
      QVERIFY2(WaitUntil([&] { return shown() == c.name; }, 2000), qPrintable(shown()));
    }
    // A file of that name appears (an earlier run wrote it): the next name is shown.
    std::ofstream(files_.output_folder + "/dest_clip_(new).mkv") << "x";
    dialogs_.folder_to_choose = QString::fromStdString(files_.folder + "/other");
    QTest::mouseClick(window_->BrowseButton(), Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return shown() == "dest_clip_(new).mkv"; }, 2000));
    std::filesystem::create_directories(files_.folder + "/other");
    std::ofstream(files_.folder + "/other/dest_clip_(new).mkv") << "x";
    dialogs_.folder_to_choose = QString::fromStdString(files_.output_folder);
    QTest::mouseClick(window_->BrowseButton(), Qt::LeftButton);
    QVERIFY2(WaitUntil([&] { return shown() == "dest_clip_(new_1).mkv"; }, 2000),
             qPrintable(shown()));
  }

  // A typed folder is taken on Enter; one that cannot be a folder is refused with the
  // reason, and the stored folder comes back.
  void typedOutputFolder() {
    // An absolute folder that does not exist yet is accepted on Return and stored without any
    // message.
    Open("typed_folder");
    QLineEdit* box = window_->OutputDirBox();
    auto type = [&](const QString& text) {
      box->setFocus();
      box->selectAll();
      QTest::keyClick(box, Qt::Key_Backspace);
      QTest::keyClicks(box, text);
      QTest::keyClick(box, Qt::Key_Return);
    };
    auto stored = [&] {
      return settings::IniFile(files_.settings_file).ReadString("settings", "OutPutDir", "");
    };
    const std::string wanted = files_.folder + "/typed/deeper";
    type(QString::fromStdString(wanted));
    QCOMPARE(stored(), wanted);
    QVERIFY(dialogs_.messages.isEmpty());
    std::ofstream(files_.folder + "/a-file") << "x";
    // A relative path and an existing regular file are both refused. Messages are cleared on each
    // pass so that exactly one box is counted per attempt, and both the stored value and the box
    // return to the accepted folder.
    for (const QString& bad :
         {QString("relative/folder"), QString::fromStdString(files_.folder + "/a-file")}) {
      dialogs_.messages.clear();
      type(bad);
      QCOMPARE(stored(), wanted);
      QCOMPARE(box->text(), QString::fromStdString(wanted));
      QCOMPARE(dialogs_.messages.size(), 1);
      QVERIFY2(dialogs_.messages[0].text.contains("cannot be the output folder"),
               qPrintable(dialogs_.messages[0].text));
    }
  }

  // Exit asks only when the list would be lost; with nothing in it, it closes at once.
  void closingAsksOnlyWhenSomethingIsLost() {
    Open("close");
    AddClips({QString::fromStdString(SmallClip("ui_add_clip.mkv"))});
    // The answer is set before the click, because the fake dialogs give it to the exit question.
    // With No, the window stays open.
    dialogs_.answer = ui::MessageAnswer::kNo;
    QTest::mouseClick(window_->ExitButton(), Qt::LeftButton);
    QVERIFY(window_->isVisible());
    QCOMPARE(dialogs_.Texts(),
             QStringList{"Do you really want to exit? The list of 1 file will not be kept."});
    // The question names the list size ("1 file") and is shown with the question icon.
    QCOMPARE(dialogs_.messages[0].icon, ui::MessageIcon::kQuestion);
    QTest::mouseClick(window_->ToolButton(jobs::TJobCommand::kClear), Qt::LeftButton);
    QCOMPARE(window_->Jobs().Count(), 0);
    QTest::mouseClick(window_->ExitButton(), Qt::LeftButton);
    QVERIFY(!window_->isVisible());
    QCOMPARE(dialogs_.messages.size(), 1);  // neither Clear nor the empty list asked
    // The picker's category states were saved.
    QVERIFY(settings::IniFile(files_.settings_file).ValueExists("lstformat", "27"));
  }

  // Clear asks only before dropping edits; afterwards the list's commands are off, in the
  // toolbar, the File menu and the list menu alike.
  void clearAsksBeforeLosingEditsAndDisablesTheListCommands() {
    Open("clear_edits");
    const QString clip = QString::fromStdString(SmallClip("ui_add_clip.mkv"));
    AddClips({clip});
    // Setting TrimStart on record 0 gives the row an edit, and that is what makes Clear ask. With
    // No the row stays; with Yes the list is emptied.
    window_->Jobs().Record(0).TrimStart = 500000;
    dialogs_.answer = ui::MessageAnswer::kNo;
    QTest::mouseClick(window_->ToolButton(jobs::TJobCommand::kClear), Qt::LeftButton);
    QCOMPARE(window_->Jobs().Count(), 1);
    QCOMPARE(dialogs_.Texts(),
             QStringList{"Clear the list? The edits of 1 file (crop, trim, marks or effects) will "
                         "be lost."});
    dialogs_.answer = ui::MessageAnswer::kYes;
    QTest::mouseClick(window_->ToolButton(jobs::TJobCommand::kClear), Qt::LeftButton);
    QCOMPARE(window_->Jobs().Count(), 0);

    // With the list empty, Remove, Clear, Start and the second Start button are disabled, while
    // Add stays enabled.
    for (const jobs::TJobCommand command :
         {jobs::TJobCommand::kRemove, jobs::TJobCommand::kClear, jobs::TJobCommand::kStart})
      QVERIFY2(!window_->ToolButton(command)->isEnabled(),
               qPrintable(QString::number(int(command))));
    QVERIFY(!window_->SecondStartButton()->isEnabled());
    QVERIFY(window_->ToolButton(jobs::TJobCommand::kAdd)->isEnabled());
    // The File menu is taken as the menu bar's first entry. Its entries carry ampersands, while
    // the list menu's entries do not.
    QMenu* file = window_->menuBar()->actions().first()->menu();
    for (const char* entry : {"&Remove", "&Clear", "&Start"})
      QVERIFY2(!ActionNamed(file, entry)->isEnabled(), entry);
    // Pops the list menu at the screen corner without right-clicking a row, since the list is
    // empty.
    window_->ListMenu()->popup(QPoint(0, 0));
    QVERIFY(WaitUntil([&] { return window_->ListMenu()->isVisible(); }, 2000));
    for (const char* entry : {"Remove", "Clear", "Start"})
      QVERIFY2(!ActionNamed(window_->ListMenu(), entry)->isEnabled(), entry);
    QVERIFY(ActionNamed(window_->ListMenu(), "Add")->isEnabled());
    window_->ListMenu()->close();
    // Adding enables them again.
    AddClips({clip});
    QVERIFY(window_->ToolButton(jobs::TJobCommand::kStart)->isEnabled());
    QVERIFY(window_->ToolButton(jobs::TJobCommand::kRemove)->isEnabled());
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::MainWindowTest)
#include "main_window_test.moc"
