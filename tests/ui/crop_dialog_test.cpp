// The crop dialog on a real 720 x 576 clip: the tracker dragged by its handles, the spin
// boxes (source pixels) typed and stepped, Reset, Ok and Cancel, reopening, a file that
// does not play.
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "tests/support/fixtures.h"
#include "tests/ui/dialog_test_support.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/dialogs/crop_dialog.h"
#include "ui/dialogs/crop_tracker.h"
#include "ui/dialogs/preview_controls.h"

namespace kestrel::uitest {

using jobs::TCropSide;
using jobs::TIntRect;

class CropDialogTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;
  std::string clip_;
  jobs::TJobRow row_;
  std::unique_ptr<ui::CropDialog> dialog_;

  ui::CropDialog& Open() {
    dialog_ = ShowDialog<ui::CropDialog>(row_);
    return *dialog_;
  }
  // A drag of the tracker with the mouse, from a handle by (dx, dy).
  void DragHandle(unsigned edges, int dx, int dy) {
    ui::CropTracker* tracker = dialog_->Tracker();
    const QPoint from = tracker->HandleCentre(edges);
    QTest::mousePress(tracker, Qt::LeftButton, {}, from);
    QTest::mouseMove(tracker, from + QPoint(dx / 2, dy / 2));
    QTest::mouseMove(tracker, from + QPoint(dx, dy));
    QTest::mouseRelease(tracker, Qt::LeftButton, {}, from + QPoint(dx, dy));
  }
  int SpinValue(TCropSide side) { return dialog_->Spin(side)->value(); }

 private slots:
  void initTestCase() { clip_ = SmallClip("crop_720x576.mkv", 2, "720x576"); }
  void init() { row_ = RowFor(clip_, 2); }
  void cleanup() { dialog_.reset(); }

  void aDraggedHandleSetsTheMargins() {
    Open();
    QVERIFY(WaitForPictures(dialog_->Surface(), 1));
    // 720 x 576 in the 370 x 253 preview: 316 x 253, the area one pixel inside.
    QCOMPARE(dialog_->Editor().Area(), (TIntRect{28, 1, 314, 251}));
    QCOMPARE(dialog_->Tracker()->Rect(), QRect(28, 1, 314, 251));
    // The boxes count source pixels: 10 preview rows are 10 * 576 / 251 = 22.9 -> 22.
    DragHandle(jobs::kDragTop, 0, 10);
    QCOMPARE(SpinValue(TCropSide::kUp), 22);
    DragHandle(jobs::kDragRight | jobs::kDragBottom, -30, -20);
    QCOMPARE(SpinValue(TCropSide::kRight), 68);  // 30 * 720 / 314 = 68.8
    QCOMPARE(SpinValue(TCropSide::kDown), 46);   // 20 * 576 / 251 = 45.9
    // Moving the whole rectangle keeps its size and stops at the picture's edge.
    DragHandle(jobs::kDragMove, -100, 0);
    QCOMPARE(SpinValue(TCropSide::kLeft), 0);
    QCOMPARE(SpinValue(TCropSide::kRight), 68);
    DragHandle(jobs::kDragMove, 15, 0);
    QCOMPARE(SpinValue(TCropSide::kLeft), 34);  // 15 * 720 / 314 = 34.4
    QCOMPARE(SpinValue(TCropSide::kRight), 34);
    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    QVERIFY(!dialog_->isVisible());
    const jobs::TlvFilesRecord& r = row_.Record;
    QCOMPARE(std::vector<int>({r.SpinUp, r.SpinLeft, r.SpinDown, r.SpinRight}),
             std::vector<int>({10, 15, 20, 15}));
    // 10 * 576 / 251 = 22.9 -> 22; 15 * 720 / 314 = 34.4 -> 34; 20 * 576 / 251 = 45.9 -> 46
    QCOMPARE(std::vector<int>({r.CropTop, r.CropLeft, r.CropBottom, r.CropRight}),
             std::vector<int>({22, 34, 46, 34}));
  }

  void spinBoxesPlaceTheTracker() {
    Open();
    QTRY_VERIFY(dialog_->Spin(TCropSide::kUp)->isEnabled());
    // Source pixels: 40 columns are 40 * 314 / 720 = 17.4 preview pixels.
    TypeInto(dialog_->Spin(TCropSide::kLeft), "40");
    QCOMPARE(dialog_->Tracker()->Rect(), QRect(45, 1, 297, 251));
    QVERIFY(dialog_->isVisible());  // Return took the value, not the dialog's Ok
    // Odd numbers go down to even ones.
    TypeInto(dialog_->Spin(TCropSide::kRight), "31");
    QCOMPARE(SpinValue(TCropSide::kRight), 30);
    // A typed margin that would leave less than 24 rows (10 preview pixels) is cut; the
    // up arrow then does nothing more.
    TypeInto(dialog_->Spin(TCropSide::kDown), "600");
    QCOMPARE(SpinValue(TCropSide::kDown), 552);
    QCOMPARE(dialog_->Tracker()->Rect().height(), 10);
    QTest::keyClick(dialog_->Spin(TCropSide::kUp), Qt::Key_Up);
    QCOMPARE(SpinValue(TCropSide::kUp), 0);
    QCOMPARE(dialog_->Tracker()->Rect().height(), 10);
    QTest::keyClick(dialog_->Spin(TCropSide::kDown), Qt::Key_Down);  // a step of 2
    QCOMPARE(SpinValue(TCropSide::kDown), 550);
    QCOMPARE(dialog_->Tracker()->Rect().height(), 11);
    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    const jobs::TlvFilesRecord& r = row_.Record;
    QCOMPARE(std::vector<int>({r.CropTop, r.CropLeft, r.CropBottom, r.CropRight}),
             std::vector<int>({0, 40, 550, 30}));
  }

  void reopeningShowsTheStoredCrop() {
    row_.Record.CropTop = 22;
    row_.Record.CropLeft = 46;
    row_.Record.CropBottom = 68;
    row_.Record.CropRight = 92;
    row_.Record.SpinUp = 3;  // not what the tracker is placed by: the crop is
    Open();
    QTRY_COMPARE(dialog_->Tracker()->Rect(), QRect(48, 11, 254, 211));
    QCOMPARE(SpinValue(TCropSide::kUp), 22);
    QCOMPARE(SpinValue(TCropSide::kRight), 92);
    // Reset and Ok store no margins at all; Cancel would have kept them.
    QTest::mouseClick(dialog_->ResetButton(), Qt::LeftButton);
    QCOMPARE(dialog_->Tracker()->Rect(), QRect(28, 1, 314, 251));
    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    const jobs::TlvFilesRecord& r = row_.Record;
    QCOMPARE(r.SpinUp + r.SpinLeft + r.SpinDown + r.SpinRight, 0);
    QCOMPARE(r.CropTop + r.CropLeft + r.CropBottom + r.CropRight, 0);
  }

  void cancelKeepsTheRecord() {
    Open();
    QTRY_VERIFY(dialog_->Tracker()->isVisible());
    DragHandle(jobs::kDragLeft, 50, 0);
    QCOMPARE(SpinValue(TCropSide::kLeft), 114);  // 50 * 720 / 314 = 114.6
    QTest::mouseClick(dialog_->CancelButton(), Qt::LeftButton);
    QCOMPARE(row_.Record.SpinLeft, 0);
    QCOMPARE(row_.Record.CropLeft, 0);
  }

  void thePreviewShowsTheSavedCropOutline() {
    row_.Record.CropTop = row_.Record.CropLeft = 100;
    Open();
    QVERIFY(WaitForPictures(dialog_->Surface(), 2));
    const SurfaceFrame shown = dialog_->Surface().Last();
    QVERIFY(shown.Picture);
    // The outline, 2 pixels of green, runs from the saved margins (100, 100).
    const Rgb edge = PixelAt(*shown.Picture, 300, 101);
    QVERIFY2(edge.g > 90 && edge.r < 60 && edge.b < 60,
             qPrintable(QStringLiteral("%1 %2 %3").arg(edge.r).arg(edge.g).arg(edge.b)));
    const QString length = dialog_->Controls()->LengthLabel()->text();  // "2.0xx Second"
    QVERIFY2(QRegularExpression(QStringLiteral("^2\\.0\\d\\d Second$")).match(length).hasMatch(),
             qPrintable(length));
  }

  void aFileThatDoesNotPlayKeepsTheCrop() {
    row_ = RowFor(test::TempDir() + "/no such clip.avi", 10);
    row_.Record.CropTop = 8;
    row_.Record.SpinUp = 4;
    Open();
    QVERIFY(dialog_->Controls()->MessageLabel()->isVisible());
    QVERIFY(!dialog_->Tracker()->isVisible());
    QVERIFY(!dialog_->Spin(TCropSide::kUp)->isEnabled());
    QVERIFY(!dialog_->Controls()->PlayButton()->isEnabled());
    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    QCOMPARE(row_.Record.CropTop, 8);
    QCOMPARE(row_.Record.SpinUp, 4);
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::CropDialogTest)
#include "crop_dialog_test.moc"
