// The trim dialog on a real clip: marks set with the keys while paused and stepping, the
// span on the bar, Ok storing the span and the row's "Trimmed Length", reopening.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "medialib/text_utils.h"
#include "tests/support/fixtures.h"
#include "tests/ui/dialog_test_support.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/dialogs/position_bar.h"
#include "ui/dialogs/preview_controls.h"
#include "ui/dialogs/preview_player.h"
#include "ui/dialogs/trim_dialog.h"

namespace kestrel::uitest {

constexpr std::int64_t kSecond = 1000000;

class TrimDialogTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;
  std::string clip_;
  jobs::TJobRow row_;
  std::unique_ptr<ui::TrimDialog> dialog_;

  ui::TrimDialog& Open() {
    dialog_ = ShowDialog<ui::TrimDialog>(row_);
    return *dialog_;
  }
  std::int64_t Position() { return dialog_->Player().Position(); }
  // Paused, the player near `seconds` after stepping there with the arrows (they step to
  // key pictures, about a second at a time).
  bool StepTo(double seconds) {
    const auto target = static_cast<std::int64_t>(seconds * kSecond);
    for (int tries = 0; tries < 12; ++tries) {
      const std::int64_t before = Position();
      if (std::abs(before - target) < 400000) return true;
      QTest::keyClick(dialog_.get(), before < target ? Qt::Key_Right : Qt::Key_Left);
      WaitUntil([&] { return Position() != before; }, 5000);
    }
    return false;
  }

 private slots:
  void initTestCase() { clip_ = SmallClip("trim_clip.mkv", 5); }
  void init() { row_ = RowFor(clip_, 5); }
  void cleanup() { dialog_.reset(); }

  void keysMarkTheSpanAndOkStoresIt() {
    Open();
    QVERIFY(WaitForPictures(dialog_->Surface(), 1));
    QTest::mouseClick(dialog_->Controls()->PauseButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog_->Player().Paused());
    QVERIFY(StepTo(1));
    QTest::keyClick(dialog_.get(), Qt::Key_BracketLeft);
    const std::int64_t start = dialog_->Editor().Start();
    QVERIFY2(start > 0 && start == Position(), qPrintable(QString::number(start)));
    QCOMPARE(dialog_->StartBox()->text(), QString::fromStdString(FormatTime(start)));
    QVERIFY(StepTo(3));
    QTest::keyClick(dialog_.get(), Qt::Key_BracketRight);
    const std::int64_t end = dialog_->Editor().End();
    QVERIFY2(end > start + kSecond, qPrintable(QString::number(end)));
    QCOMPARE(dialog_->LengthBox()->text(), QString::fromStdString(FormatTime(end - start)));
    // Both marks show on the bar.
    const std::int64_t duration = dialog_->Player().Duration();
    ui::PositionBar* bar = dialog_->Controls()->Bar();
    QCOMPARE(bar->SpanFrom(), jobs::BarPosition(start, duration, ui::PositionBar::kSteps));
    QCOMPARE(bar->SpanTo(), jobs::BarPosition(end, duration, ui::PositionBar::kSteps));
    QVERIFY(bar->SpanFrom() > 0 && bar->SpanTo() > bar->SpanFrom());
    // The left arrow steps back.
    QTest::keyClick(dialog_.get(), Qt::Key_Left);
    QTRY_VERIFY(Position() < end);

    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    QCOMPARE(row_.Record.TrimStart, start);
    QCOMPARE(row_.Record.TrimLength, end - start);
    QCOMPARE(row_.TrimmedLengthText, std::to_string((end - start) / kSecond));
  }

  void untouchedOkStoresTheWholeFile() {
    Open();
    QVERIFY(WaitForPictures(dialog_->Surface(), 1));
    row_.TrimmedLengthText = "x";
    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    QCOMPARE(row_.Record.TrimStart, 0);
    QCOMPARE(row_.Record.TrimLength, 0);
    QCOMPARE(row_.TrimmedLengthText, std::string("5"));
  }

  void reopeningShowsTheStoredSpan() {
    row_.Record.TrimStart = 1 * kSecond;
    row_.Record.TrimLength = 2 * kSecond;
    Open();
    QCOMPARE(dialog_->StartBox()->text(), QStringLiteral("00:00:01.000"));
    QCOMPARE(dialog_->EndBox()->text(), QStringLiteral("00:00:03.000"));
    QCOMPARE(dialog_->LengthBox()->text(), QStringLiteral("00:00:02.000"));
    const std::int64_t duration = dialog_->Player().Duration();
    QCOMPARE(dialog_->Controls()->Bar()->SpanFrom(),
             jobs::BarPosition(kSecond, duration, ui::PositionBar::kSteps));
    // Reset shows the whole file; Cancel keeps the stored span.
    QTest::mouseClick(dialog_->ResetButton(), Qt::LeftButton);
    QCOMPARE(dialog_->StartBox()->text(), QStringLiteral("00:00:00.000"));
    QCOMPARE(dialog_->Controls()->Bar()->SpanTo(), ui::PositionBar::kSteps);
    QTest::mouseClick(dialog_->CancelButton(), Qt::LeftButton);
    QCOMPARE(row_.Record.TrimStart, kSecond);
    QCOMPARE(row_.Record.TrimLength, 2 * kSecond);
  }

  void theEndPausesAtTheStartAndPlayPlaysAgain() {
    row_ = RowFor(SmallClip("trim_short.mkv", 1), 1);
    Open();
    QVERIFY(WaitUntil([&] { return dialog_->Controls()->PlayButton()->isEnabled(); }, 15000));
    QVERIFY(!dialog_->Controls()->PauseButton()->isEnabled());
    QTRY_VERIFY(Position() < 200000);
    // The bar shows where playback waits.
    QTRY_COMPARE(
        dialog_->Controls()->Bar()->value(),
        jobs::BarPosition(Position(), dialog_->Player().Duration(), ui::PositionBar::kSteps));
    QTest::mouseClick(dialog_->Controls()->PlayButton(), Qt::LeftButton);
    QVERIFY(dialog_->Controls()->PauseButton()->isEnabled());
    QVERIFY(WaitUntil([&] { return Position() > 500000; }, 10000));
  }

  // Typed times are taken on Return or on leaving the box; a bad one is refused with a
  // sentence and the box shows the time kept. Return never closes the dialog.
  void typedTimesAreTakenAndBadOnesRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("start");     // -1: refused, the start stays at 0
    QTest::addColumn<QString>("refusal");  // how the sentence begins
    const QString help =
        QStringLiteral("Type a time as H:MM:SS.mmm or in seconds, e.g. 0:01:02.500 or 62.5.");
    QTest::newRow("clock") << "0:00:01.500" << qint64(1500000) << QString();
    QTest::newRow("seconds") << "2.25" << qint64(2250000) << QString();
    QTest::newRow("words") << "two" << qint64(-1) << help;
    // The clip lasts a little over 5 s.
    QTest::newRow("past the end") << "9" << qint64(-1)
                                  << QStringLiteral(
                                         "The time is past the end of the file (00:00:05.");
  }
  void typedTimesAreTakenAndBadOnesRefused() {
    QFETCH(QString, typed);
    QFETCH(qint64, start);
    QFETCH(QString, refusal);
    Open();
    QVERIFY(WaitForPictures(dialog_->Surface(), 1));
    QLineEdit* box = dialog_->StartBox();
    QVERIFY(!box->isReadOnly());
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(dialog_->isVisible());
    QCOMPARE(dialog_->RefusalLine()->isVisible(), start < 0);
    QVERIFY2(dialog_->RefusalLine()->text().startsWith(refusal) &&
                 dialog_->RefusalLine()->text().isEmpty() == refusal.isEmpty(),
             qPrintable(dialog_->RefusalLine()->text()));
    const std::int64_t kept = start < 0 ? 0 : start;
    QCOMPARE(dialog_->Editor().Start(), kept);
    QCOMPARE(box->text(), QString::fromStdString(FormatTime(kept)));
    // The end box takes a time on leaving it, too.
    dialog_->EndBox()->setFocus();
    dialog_->EndBox()->selectAll();
    QTest::keyClicks(dialog_->EndBox(), "4");
    dialog_->PreviewWidget()->setFocus();
    QCOMPARE(dialog_->Editor().End(), 4 * kSecond);
    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    QCOMPARE(row_.Record.TrimStart, kept);
    QCOMPARE(row_.Record.TrimLength, 4 * kSecond - kept);
  }

  // The dialog opens with the focus on the preview, where the arrow keys step playback
  // (a step lands on its time, not on a key picture).
  void arrowKeysStepFromWhereTheFocusStarts() {
    Open();
    QVERIFY(WaitForPictures(dialog_->Surface(), 1));
    QTest::mouseClick(dialog_->Controls()->PauseButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog_->Player().Paused());
    QCOMPARE(QApplication::focusWidget(), dialog_->PreviewWidget());
    const std::int64_t before = Position();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QVERIFY(WaitUntil([&] { return std::abs(Position() - (before + kSecond)) < 50000; }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QVERIFY(WaitUntil([&] { return std::abs(Position() - before) < 50000; }, 5000));
  }

  // The buttons beside the boxes say what they do.
  void theSetButtonsSayWhatTheyDo() {
    Open();
    QCOMPARE(dialog_->SetStartButton()->text(), QStringLiteral("Set &start to current position"));
    QCOMPARE(dialog_->SetEndButton()->text(), QStringLiteral("Set &end to current position"));
    QVERIFY(!dialog_->OkButton()->isDefault());
  }

  void aFileThatDoesNotPlayStoresNothing() {
    row_ = RowFor(test::TempDir() + "/missing.mkv", 5);
    row_.Record.TrimStart = 3 * kSecond;
    Open();
    QVERIFY(dialog_->Controls()->MessageLabel()->isVisible());
    QVERIFY(!dialog_->SetStartButton()->isEnabled());
    QTest::mouseClick(dialog_->OkButton(), Qt::LeftButton);
    QCOMPARE(row_.Record.TrimStart, 3 * kSecond);
    QCOMPARE(row_.TrimmedLengthText, std::string("5"));
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::TrimDialogTest)
#include "trim_dialog_test.moc"
