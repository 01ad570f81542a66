// The format settings dialog driven through its widgets: the typed boxes' checks, a profile
// picked in its own picker, Default, Ok storing the whole profile in one change, Cancel
// leaving the settings file byte for byte as it was, and a box left without a value.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <iterator>

#include "settings/profile_keys.h"
#include "settings/settings_keys.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/format/format_boxes.h"
#include "ui/format/profile_picker_box.h"
#include "ui/windows/format_settings_dialog.h"

namespace kestrel::uitest {
namespace {

using jobs::TPanelBox;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class FormatSettingsDialogTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;
  TestFiles files_;
  std::unique_ptr<settings::IniFile> settings_;
  std::unique_ptr<settings::IniFile> catalogue_;
  std::unique_ptr<ui::FormatSettingsDialog> dialog_;

  ui::FormatSettingsDialog& Open(const std::string& name) {
    files_ = FreshFiles(name);
    settings_ = std::make_unique<settings::IniFile>(files_.settings_file);
    catalogue_ = std::make_unique<settings::IniFile>(files_.format_file);
    dialog_ = std::make_unique<ui::FormatSettingsDialog>(*settings_, *catalogue_);
    dialog_->show();
    if (!QTest::qWaitForWindowExposed(dialog_.get())) qWarning("dialog not exposed");
    return *dialog_;
  }
  QComboBox* Box(TPanelBox box) { return dialog_->Boxes()->Box(box); }
  std::string Stored(int code, const char* key) {
    return settings_->ReadString(settings::ProfileSection(code), key, "(none)");
  }

 private slots:
  void init() { dialogs_.messages.clear(); }
  void cleanup() { dialog_.reset(); }

  void typedBoxesAreCheckedWhenLeft() {
    Open("settings_typed");
    const std::string before = Bytes(files_.settings_file);
    TypeAndLeave(Box(TPanelBox::kVideoSize), "321x240");
    QCOMPARE(Box(TPanelBox::kVideoSize)->currentText(), QString("320x240"));
    QCOMPARE(dialogs_.messages.size(), 1);
    QCOMPARE(dialogs_.messages[0].title, QString("Input Error!"));
    QCOMPARE(dialogs_.messages[0].text,
             QString("Frame Size must be a multiple of 2.\nThe correct value:320x240"));

    // "as source" in any case is a frame size; the bit rate takes it only exactly. Their
    // key filters refuse letters, so it is pasted.
    dialogs_.messages.clear();
    QGuiApplication::clipboard()->setText("AS SOURCE");
    QComboBox* size = Box(TPanelBox::kVideoSize);
    size->setFocus();
    size->lineEdit()->selectAll();
    QTest::keyClick(size, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(size, Qt::Key_Return);  // Return checks the box as leaving it does
    QCOMPARE(size->currentText(), QString("AS SOURCE"));
    QVERIFY2(dialogs_.messages.isEmpty(), qPrintable(dialogs_.Texts().join('|')));
    QComboBox* rate = Box(TPanelBox::kVideoBitRate);
    rate->setFocus();
    rate->lineEdit()->selectAll();
    QTest::keyClick(rate, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(rate->currentText(), QString("AS SOURCE"));
    QTest::keyClick(rate, Qt::Key_Return);
    QCOMPARE(dialogs_.Texts(), QStringList{"Video BitRate is not a valid value!"});
    QCOMPARE(rate->currentText(), rate->itemText(1));
    QCOMPARE(Bytes(files_.settings_file), before);  // nothing is stored before Ok
  }

  void okStoresTheWholeProfile() {
    ui::FormatSettingsDialog& dialog = Open("settings_ok");
    QSignalSpy stored(&dialog, &ui::FormatSettingsDialog::Stored);
    QVERIFY(ChooseComboItem(Box(TPanelBox::kVolume), "150%"));
    QVERIFY(ChooseComboItem(Box(TPanelBox::kChannel), "mono 1 channel"));
    QVERIFY(ChooseComboItem(Box(TPanelBox::kZoom), "Center"));
    TypeAndLeave(Box(TPanelBox::kVideoSize), "640x360");
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0][0].toInt(), 1);
    QCOMPARE(Stored(1, "paraVolume"), std::string("384"));
    QCOMPARE(Stored(1, "iVolume"), std::string("5"));
    QCOMPARE(Stored(1, "paraChannel"), std::string("1"));
    QCOMPARE(Stored(1, "paraZoom"), std::string("center"));
    QCOMPARE(Stored(1, "paraVideoSize"), std::string("640x360"));
    QCOMPARE(Stored(1, "paraVideoEncoder"), std::string("libx264"));
    QCOMPARE(Stored(1, "paraMaxBitrate"), std::string("768"));  // the H.264 extras
    QCOMPARE(Stored(1, "Description"), dialog.Name().toStdString());
    QCOMPARE(settings::ReadFormatCode(*settings_), 1);
    QCOMPARE(QString::fromStdString(
                 settings::ReadFormatName(*settings_, settings::FormatNameReader::kPicker)),
             dialog.Picker()->Text());

    // Shown again, it reads what was stored, the typed size and "center" included.
    dialog.show();
    QCOMPARE(Box(TPanelBox::kVideoSize)->currentText(), QString("640x360"));
    QCOMPARE(Box(TPanelBox::kZoom)->currentText(), QString("Center"));
    QCOMPARE(Box(TPanelBox::kVolume)->currentText(), QString("150%"));
  }

  void pickedProfileAndDefaultThenCancelChangeNothing() {
    ui::FormatSettingsDialog& dialog = Open("settings_cancel");
    // A profile without a video encoder list: the five video boxes are disabled even
    // though its frame size, bit rate and frame rate lists have items.
    settings::IniFile(files_.format_file).WriteString("formatInfo2700", "VideoSize", "320x240");
    const std::string before = Bytes(files_.settings_file);
    QVERIFY(
        PickProfile(dialog.Picker(), "General Audio Formats", "MP3 MPEG Layer-3 Audio (*.mp3)"));
    QCOMPARE(dialog.Code(), 2700);
    QCOMPARE(dialog.Panel().Box(TPanelBox::kVideoSize).items.size(), size_t{1});
    for (TPanelBox box : {TPanelBox::kVideoSize, TPanelBox::kVideoEncoder, TPanelBox::kVideoBitRate,
                          TPanelBox::kFrameRate, TPanelBox::kZoom})
      QVERIFY2(!Box(box)->isEnabled(), jobs::BoxName(box).data());
    QVERIFY(Box(TPanelBox::kAudioEncoder)->isEnabled());
    QVERIFY(ChooseComboItem(Box(TPanelBox::kAudioBitRate), "320"));
    QTest::mouseClick(dialog.DefaultButton(), Qt::LeftButton);
    QCOMPARE(Box(TPanelBox::kAudioBitRate)->currentIndex(),
             catalogue_->ReadInteger("formatInfo2700", "iAudioBitRate", -1));
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(Bytes(files_.settings_file), before);
    // Shown again it edits the stored profile, not the one picked before Cancel.
    dialog.show();
    QCOMPARE(dialog.Code(), 1);
  }

  void okWithABoxWithoutValueStoresNothing() {
    files_ = FreshFiles("settings_incomplete");
    settings::IniFile(files_.settings_file).WriteString("formatInfo1", "iChannel", "9");
    settings_ = std::make_unique<settings::IniFile>(files_.settings_file);
    catalogue_ = std::make_unique<settings::IniFile>(files_.format_file);
    dialog_ = std::make_unique<ui::FormatSettingsDialog>(*settings_, *catalogue_);
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    const std::string before = Bytes(files_.settings_file);
    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    QVERIFY(dialog_->isVisible());
    QCOMPARE(dialogs_.Texts(), QStringList{"Please choose a value for \"Channels\"."});
    QVERIFY(Box(TPanelBox::kChannel)->hasFocus());
    QCOMPARE(Bytes(files_.settings_file), before);
    QVERIFY(ChooseComboItem(Box(TPanelBox::kChannel), "stereo 2 channels"));
    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(Stored(1, "paraChannel"), std::string("2"));
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::FormatSettingsDialogTest)
#include "format_settings_dialog_test.moc"
