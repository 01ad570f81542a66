// The preferences dialog driven through its widgets: the values shown without a settings
// file, Default, the snapshot switches, the quality controls, Ok and Cancel, "&Browse..."
// storing at once (and not at all for the same folder), "&Open".
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <fstream>
#include <iterator>

#include "settings/locations.h"
#include "settings/settings_keys.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/windows/preferences_dialog.h"

namespace kestrel::uitest {
namespace {

using jobs::TSnapshotSwitch;

// Reads a whole file as raw bytes, giving an empty string when the file is absent. Comparing the
// bytes before and after a step shows whether that step changed anything stored.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class PreferencesDialogTest : public QObject {
  Q_OBJECT

 private:
  // Records the message boxes the dialog shows, so a test can count them and read their texts.
  FakeDialogs dialogs_;
  // Receives the folders that "&Open" hands to the desktop.
  FakeDesktop desktop_;
  std::string folder_;
  std::string settings_file_;
  // Declared before dialog_, so the dialog built from this IniFile is destroyed before it.
  std::unique_ptr<settings::IniFile> settings_;
  std::unique_ptr<ui::PreferencesDialog> dialog_;
  // What the fake folder chooser returns. An empty string is used below as a cancelled choice.
  QString chooser_answer_;
  // Counts the chooser's calls and is reset to 0 before each test.
  int chooser_calls_ = 0;

  // Points the dialog at a prefs.ini that does not exist yet, so the dialog shows its built-in
  // values. It also replaces the folder chooser with a lambda that counts its calls and returns
  // chooser_answer_.
  ui::PreferencesDialog& Open(const std::string& name) {
    folder_ = FreshFiles(name).folder;
    settings_file_ = folder_ + "/prefs.ini";  // no settings file yet
    settings_ = std::make_unique<settings::IniFile>(settings_file_);
    dialog_ = std::make_unique<ui::PreferencesDialog>(*settings_);
    dialog_->SetFolderChooser([this](const QString&) {
      ++chooser_calls_;
      return chooser_answer_;
    });
    dialog_->show();
    if (!QTest::qWaitForWindowExposed(dialog_.get())) qWarning("dialog not exposed");
    return *dialog_;
  }
  bool Checked(TSnapshotSwitch which) { return dialog_->SwitchBox(which)->isChecked(); }
  // Clicks 8 px from the left edge at half height, near the check or radio indicator, rather than
  // at the widget's centre.
  void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
  }
  // Reads a key from the settings section, giving "(none)" when the key is absent.
  std::string Stored(std::string_view key) {
    return settings_->ReadString(settings::kSettingsSection, key, "(none)");
  }

 private slots:
  void init() {
    dialogs_.messages.clear();
    desktop_.folders.clear();
    chooser_calls_ = 0;
  }
  void cleanup() { dialog_.reset(); }

  // Without a settings file, all four snapshot switches are on, quality is 30 in both the spin box
  // and the slider, Normal is chosen and the open command is xdg-open. Default leaves only full
  // size and BMP on and sets quality to 20.
  void withoutSettingsThenDefault() {
    ui::PreferencesDialog& dialog = Open("prefs_default");
    QCOMPARE(dialog.FolderBox()->text(), QString::fromStdString(settings::DefaultOutputFolder()));
    for (TSnapshotSwitch which : {TSnapshotSwitch::kFullSize, TSnapshotSwitch::kSmallSize,
                                  TSnapshotSwitch::kBmp, TSnapshotSwitch::kJpg})
      QVERIFY(Checked(which));
    QCOMPARE(dialog.QualitySpin()->value(), 30);
    QCOMPARE(dialog.QualitySlider()->value(), 30);
    QCOMPARE(dialog.PriorityGroup()->checkedButton()->text(), QString("Normal"));
    QCOMPARE(dialog.OpenCommandBox()->text(), QString("xdg-open"));

    QTest::mouseClick(dialog.DefaultButton(), Qt::LeftButton);
    QVERIFY(Checked(TSnapshotSwitch::kFullSize) && Checked(TSnapshotSwitch::kBmp));
    QVERIFY(!Checked(TSnapshotSwitch::kSmallSize) && !Checked(TSnapshotSwitch::kJpg));
    QCOMPARE(dialog.QualitySpin()->value(), 20);
    QVERIFY(!dialog.QualitySpin()->isEnabled());                      // JPG is not checked
    QVERIFY(!QFile::exists(QString::fromStdString(settings_file_)));  // nothing written yet
  }

  // Each pair must keep at least one switch on. JPG can be unchecked while BMP is still on, but
  // BMP is then refused; the same rule holds for the two sizes. One Right key moves the slider
  // from 30 to 31, and the spin box follows.
  void switchesKeepOneOfEachPairAndOkStores() {
    ui::PreferencesDialog& dialog = Open("prefs_switches");
    Click(dialog.SwitchBox(TSnapshotSwitch::kJpg));  // off: BMP is still on
    QVERIFY(!Checked(TSnapshotSwitch::kJpg));
    QVERIFY(!dialog.QualitySlider()->isEnabled());
    Click(dialog.SwitchBox(TSnapshotSwitch::kBmp));  // refused: the last format
    QVERIFY(Checked(TSnapshotSwitch::kBmp));
    Click(dialog.SwitchBox(TSnapshotSwitch::kSmallSize));
    Click(dialog.SwitchBox(TSnapshotSwitch::kFullSize));  // refused: the last size
    QVERIFY(Checked(TSnapshotSwitch::kFullSize));
    Click(dialog.SwitchBox(TSnapshotSwitch::kJpg));
    QVERIFY(dialog.QualitySlider()->isEnabled());
    dialog.QualitySlider()->setFocus();
    QTest::keyClick(dialog.QualitySlider(), Qt::Key_Right);  // the spin box follows
    QCOMPARE(dialog.QualitySpin()->value(), 31);
    Click(dialog.PriorityGroup()->button(3));
    dialog.ConversionsSpin()->setFocus();
    // One step up is stored as 2, capped by MaxConversionsAtOnce.
    QTest::keyClick(dialog.ConversionsSpin(), Qt::Key_Up);
    QVERIFY(!dialog.CopyWhenFitsBox()->isChecked());  // off unless chosen
    QTest::mouseClick(dialog.CopyWhenFitsBox(), Qt::LeftButton);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(Stored("snapBmp"), std::string("1"));
    QCOMPARE(Stored("snapJpg"), std::string("1"));
    QCOMPARE(Stored("snapFullSize"), std::string("1"));
    QCOMPARE(Stored("snapSmallSize"), std::string("0"));
    QCOMPARE(Stored("jpgCmp"), std::string("31"));
    QCOMPARE(Stored("Priority"), std::string("3"));  // written as "priority"
    QCOMPARE(Stored("ConversionsAtOnce"),
             std::to_string(std::min(2, jobs::MaxConversionsAtOnce())));
    QCOMPARE(Stored("CopyWhenFits"), std::string("1"));

    // Shown again it reads them back; Cancel leaves the file as it was.
    dialog.show();
    QCOMPARE(dialog.PriorityGroup()->checkedId(), 3);
    QVERIFY(!Checked(TSnapshotSwitch::kSmallSize));
    // Takes the bytes before the change, so the comparison after Cancel catches any write at all.
    const std::string before = Bytes(settings_file_);
    Click(dialog.SwitchBox(TSnapshotSwitch::kSmallSize));
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    QCOMPARE(Bytes(settings_file_), before);
  }

  // Browse stores the folder as soon as it is chosen, and Cancel does not take that back. Choosing
  // the same folder again or cancelling the chooser writes nothing, while the chooser is still
  // called each time, three times in all.
  void browseStoresAtOnceOnlyANewFolder() {
    ui::PreferencesDialog& dialog = Open("prefs_browse");
    chooser_answer_ = QString::fromStdString(folder_ + "/snaps");
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
    QCOMPARE(chooser_calls_, 1);
    QCOMPARE(dialog.FolderBox()->text(), chooser_answer_);
    QCOMPARE(QString::fromStdString(Stored("SnapOutPutDir")), chooser_answer_);
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);  // stays stored
    QCOMPARE(QString::fromStdString(Stored("SnapOutPutDir")), chooser_answer_);

    dialog.show();
    const std::string before = Bytes(settings_file_);
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);  // the same folder again
    chooser_answer_.clear();
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);  // cancelled
    QCOMPARE(chooser_calls_, 3);
    QCOMPARE(Bytes(settings_file_), before);
    QCOMPARE(dialog.FolderBox()->text(), QString::fromStdString(folder_ + "/snaps"));

    // "&Open" makes the stored folder and opens it.
    QTest::mouseClick(dialog.OpenButton(), Qt::LeftButton);
    QCOMPARE(desktop_.folders, QStringList{QString::fromStdString(folder_ + "/snaps")});
    QVERIFY(QFileInfo(QString::fromStdString(folder_ + "/snaps")).isDir());
  }

  // A typed folder is stored on Enter, a bad one refused with its reason; Return in the box
  // never closes the dialog.
  void typedFolderIsCheckedAndReturnKeepsTheDialog() {
    // Each typed text replaces the box's whole contents and is confirmed with Return. An absolute
    // folder is stored at once.
    ui::PreferencesDialog& dialog = Open("prefs_typed");
    QLineEdit* box = dialog.FolderBox();
    auto type = [&](const std::string& text) {
      box->setFocus();
      box->selectAll();
      QTest::keyClick(box, Qt::Key_Backspace);
      QTest::keyClicks(box, QString::fromStdString(text));
      QTest::keyClick(box, Qt::Key_Return);
    };
    type(folder_ + "/typed");
    QVERIFY(dialog.isVisible());
    QCOMPARE(Stored("SnapOutPutDir"), folder_ + "/typed");
    QVERIFY(dialogs_.messages.isEmpty());
    // A relative path is refused with exactly one message, and the box shows the stored folder
    // again.
    type("not/absolute");
    QVERIFY(dialog.isVisible());
    QCOMPARE(Stored("SnapOutPutDir"), folder_ + "/typed");
    QCOMPARE(box->text(), QString::fromStdString(folder_ + "/typed"));
    QCOMPARE(dialogs_.messages.size(), 1);
    QVERIFY2(dialogs_.messages[0].text.contains("cannot be the snapshot folder"),
             qPrintable(dialogs_.messages[0].text));
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::PreferencesDialogTest)
#include "preferences_dialog_test.moc"
