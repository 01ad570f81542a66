// The watermark dialog on a real clip: the previewed picture follows the effect controls
// (also while paused), the text position stored from the painted picture, an untouched
// Ok, the image mark chosen, refused and cleared.
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "jobs/watermark_values.h"
#include "tests/support/fixtures.h"
#include "tests/ui/dialog_test_support.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/dialogs/preview_controls.h"
#include "ui/dialogs/preview_player.h"
#include "ui/dialogs/watermark_dialog.h"

namespace kestrel::uitest {

// Each test opens a WatermarkDialog on row_, which init rebuilds from a clip made once for the
// whole class; clicking Ok writes the choices into row_.Record, which the tests then read.
class WatermarkDialogTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;
  std::string clip_;
  jobs::TJobRow row_;
  // Open replaces any dialog still held, and cleanup drops it after each test.
  std::unique_ptr<ui::WatermarkDialog> dialog_;

  ui::WatermarkDialog& Open() {
    dialog_ = ShowDialog<ui::WatermarkDialog>(row_);
    return *dialog_;
  }
  // Gives -1 while nothing has been painted.
  double ShownMean() {
    const SurfaceFrame shown = dialog_->Surface().Last();
    return shown.Picture ? MeanLevel(*shown.Picture) : -1;
  }
  // Events are processed so the page's controls are shown before keys are sent to them.
  void ShowTab(int index) {
    dialog_->Tabs()->setCurrentIndex(index);
    QApplication::processEvents();
  }
  QString ImageFile(const QString& name) {
    return QString::fromStdString(test::TempDir()) + QLatin1Char('/') + name;
  }

 private slots:
  void initTestCase() { clip_ = SmallClip("watermark_640x480.mkv", 4, "640x480"); }
  // A fresh row before every test, so values one test stores with Ok do not reach the next.
  void init() {
    row_ = RowFor(clip_, 4);
    dialogs_.messages.clear();
  }
  void cleanup() { dialog_.reset(); }

  void brightnessChangesThePreviewedPicture() {
    Open();
    QVERIFY(WaitForPictures(dialog_->Surface(), 2));
    // Over 40 means the clip is not already dark, so darkening it can be seen.
    const double before = ShownMean();
    QVERIFY2(before > 40, qPrintable(QString::number(before)));
    ShowTab(2);
    TypeInto(dialog_->EffectSpin(&TItemEffects::Brightness), QStringLiteral("0"));
    // The spin box and slider are linked: typing 0 moves the slider to 0.
    QCOMPARE(dialog_->Slider(&TItemEffects::Brightness)->value(), 0);
    QVERIFY(dialog_->isVisible());  // Return took the value, not the dialog's Ok
    // Brightness 0 takes every level to 1: the pictures painted from now on are black.
    QVERIFY2(WaitUntil([&] { return ShownMean() < 3; }, 10000),
             qPrintable(QString::number(ShownMean())));

    // Paused, the picture on show is painted again at once.
    QTest::mouseClick(dialog_->Controls()->PauseButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog_->Player().Paused());
    QTest::qWait(200);  // pictures decoded before the pause are shown first
    // The pause freezes this picture; after the change it is painted again, so its PTS stays the
    // same while its mean rises.
    const std::int64_t shown_pts = dialog_->Surface().Last().PTS;
    QTest::keyClick(dialog_->Slider(&TItemEffects::Brightness), Qt::Key_End);  // 512
    QCOMPARE(dialog_->EffectSpin(&TItemEffects::Brightness)->value(), 512);
    QVERIFY2(ShownMean() > before, qPrintable(QString::number(ShownMean())));
    QCOMPARE(dialog_->Surface().Last().PTS, shown_pts);

    // Reset returns brightness to 255, and the picture comes back to within 25 levels of its first
    // mean.
    QTest::mouseClick(dialog_->ResetButton(), Qt::LeftButton);
    QCOMPARE(dialog_->Slider(&TItemEffects::Brightness)->value(), 255);
    QVERIFY(std::abs(ShownMean() - before) < 25);
  }

  void aTextAtHalfWidthIsStoredAtPixel320() {
    Open();
    dialog_->TextBox()->setFocus();
    QTest::keyClicks(dialog_->TextBox(), "Kestrel");
    QSlider* horizontal = dialog_->Slider(&TItemEffects::TextHoriz);
    QVERIFY(horizontal->isEnabled());
    for (int i = 0; i < 5; ++i) QTest::keyClick(horizontal, Qt::Key_PageUp);  // 5 x 10 %
    QCOMPARE(horizontal->value(), 50);
    QVERIFY(WaitForPictures(dialog_->Surface(), 3));
    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    QCOMPARE(row_.Record.WaterText, std::string("Kestrel"));
    QCOMPARE(row_.Record.TextHoriz, 50);
    // 50 % of the clip's 640 pixel width is 320; TextY stays 0 because the vertical slider was
    // never moved.
    QCOMPARE(row_.Record.TextX, 320);
    QCOMPARE(row_.Record.TextY, 0);
  }

  // A position typed in percent moves its slider; anything else is refused with a
  // sentence and the box shows the value kept. Return never closes the dialog.
  void typedPercentagesAreTakenAndBadOnesRefused() {
    Open();
    QLineEdit* box = dialog_->NumberBox(&TItemEffects::TextVert);
    QVERIFY(box && !box->isReadOnly());
    // The cases run in order on one box: "75 %" shows a percent sign is accepted, and "150" and
    // "half" are refused, leaving the 75 of the case before.
    const struct {
      const char* typed;
      int kept;
      bool refused;
    } cases[] = {{"30", 30, false}, {"75 %", 75, false}, {"150", 75, true}, {"half", 75, true}};
    for (const auto& c : cases) {
      box->setFocus();
      box->selectAll();
      QTest::keyClicks(box, c.typed);
      QTest::keyClick(box, Qt::Key_Return);
      QVERIFY(dialog_->isVisible());
      QCOMPARE(dialog_->Slider(&TItemEffects::TextVert)->value(), c.kept);
      QCOMPARE(box->text(), QString::number(c.kept));
      QCOMPARE(dialog_->RefusalLine()->isVisible(), c.refused);
      if (c.refused)
        QCOMPARE(dialog_->RefusalLine()->text(),
                 QStringLiteral("Type a whole number from 0 to 100 (percent)."));
    }
    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    QCOMPARE(row_.Record.TextVert, 75);
  }

  void untouchedOkStoresTheNewJobsValues() {
    Open();
    // Style 1 is the one checked on opening.
    QVERIFY(dialog_->StyleRadio(1)->isChecked());
    QVERIFY(WaitForPictures(dialog_->Surface(), 1));
    // Set before Ok to show Ok replaces it with 0.
    row_.Record.ImageX = 55;  // replaced by the computed position
    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    // A default record supplies the font a new job has.
    const jobs::TlvFilesRecord fresh;
    const jobs::TlvFilesRecord& r = row_.Record;
    QCOMPARE(std::vector<int>({r.Brightness, r.Contrast, r.Saturation, r.Exposure}),
             std::vector<int>({255, 0, 255, 0}));
    QCOMPARE(r.TransparentStyle, 1);
    QCOMPARE(r.ImageAlpha, 168);
    QCOMPARE(r.ImageX, 0);
    QCOMPARE(r.WaterFont.Name, fresh.WaterFont.Name);
    QCOMPARE(r.WaterFont.Size, fresh.WaterFont.Size);
    QCOMPARE(r.WaterFont.Color, fresh.WaterFont.Color);
  }

  void theFontControlsMakeTheMarksFont() {
    Open();
    QVERIFY(ChooseComboItem(dialog_->SizeBox(), QStringLiteral("24")));
    QVERIFY(ChooseComboItem(dialog_->ColourBox(), QStringLiteral("Red")));
    QTest::mouseClick(dialog_->StyleBox(fsBold), Qt::LeftButton);
    QTest::mouseClick(dialog_->StyleBox(fsUnderline), Qt::LeftButton);
    QCOMPARE(dialog_->TextBox()->font().pointSize(), 24);
    QVERIFY(dialog_->TextBox()->font().bold());
    QTest::mouseClick(dialog_->CancelButton(), Qt::LeftButton);
    // 8 is the size row_ had before the dialog opened.
    QCOMPARE(row_.Record.WaterFont.Size, 8);  // Cancel writes nothing
    // The dialog reopens from row_, so the bold and underline of the cancelled round are gone and
    // only italic is stored.
    Open();
    QVERIFY(ChooseComboItem(dialog_->SizeBox(), QStringLiteral("24")));
    QVERIFY(ChooseComboItem(dialog_->ColourBox(), QStringLiteral("Red")));
    QTest::mouseClick(dialog_->StyleBox(fsItalic), Qt::LeftButton);
    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    QCOMPARE(row_.Record.WaterFont.Size, 24);
    // Red is stored with red in the lowest byte.
    QCOMPARE(row_.Record.WaterFont.Color, 0x0000FFu);
    QCOMPARE(row_.Record.WaterFont.Style, std::uint8_t{fsItalic});
  }

  // The alpha slider stays disabled until an image is chosen; a file that is not a picture is
  // refused with a message naming it while the earlier path stays, and clearing resets alpha to
  // 125 and disables the slider again.
  void anImageMarkIsChosenRefusedAndCleared() {
    Open();
    ShowTab(1);
    QVERIFY(!dialog_->Slider(&TItemEffects::ImageAlpha)->isEnabled());
    QImage logo(40, 20, QImage::Format_ARGB32);
    logo.fill(qRgba(255, 255, 255, 128));
    QVERIFY(logo.save(ImageFile(QStringLiteral("logo.png"))));
    QFile broken(ImageFile(QStringLiteral("broken.bmp")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    dialogs_.files_to_open = {ImageFile(QStringLiteral("logo.png"))};
    QTest::mouseClick(dialog_->BrowseButton(), Qt::LeftButton);
    QCOMPARE(dialog_->ImagePathBox()->text(), ImageFile(QStringLiteral("logo.png")));
    QVERIFY(dialog_->Slider(&TItemEffects::ImageAlpha)->isEnabled());
    QVERIFY(dialogs_.last_filters.first().contains(QStringLiteral("*.png")));

    dialogs_.files_to_open = {ImageFile(QStringLiteral("broken.bmp"))};
    QTest::mouseClick(dialog_->BrowseButton(), Qt::LeftButton);
    QCOMPARE(dialogs_.messages.size(), 1);
    QVERIFY(dialogs_.messages[0].text.contains(QStringLiteral("broken.bmp")));
    QCOMPARE(dialog_->ImagePathBox()->text(), ImageFile(QStringLiteral("logo.png")));

    QTest::mouseClick(dialog_->ClearImageButton(), Qt::LeftButton);
    QCOMPARE(dialog_->ImagePathBox()->text(), QString());
    QCOMPARE(dialog_->Slider(&TItemEffects::ImageAlpha)->value(), 125);
    QVERIFY(!dialog_->Slider(&TItemEffects::ImageAlpha)->isEnabled());
    QRadioButton* style2 = dialog_->StyleRadio(2);  // a click on its round button
    // x 8 falls on the round indicator at the button's left edge.
    QTest::mouseClick(style2, Qt::LeftButton, {}, QPoint(8, style2->height() / 2));
    QVERIFY(style2->isChecked());
    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    QCOMPARE(row_.Record.WaterImage, std::string());
    QCOMPARE(row_.Record.ImageAlpha, 125);
    QCOMPARE(row_.Record.TransparentStyle, 2);
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::WatermarkDialogTest)
#include "watermark_dialog_test.moc"
