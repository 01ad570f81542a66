// What a run does around its jobs, through the main window on real small clips: the check
// before it (a source deleted after it was added, two sources that would get the same
// destination name) answered with Fix, Cancel and Skip; a broken file among three good
// ones, which fails alone while the others convert, is named in the report with its
// reason and marked in its row, and is run alone by "Retry failed"; and the desktop
// notification at the end of a run while the user works in another window.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "settings/settings_keys.h"
#include "tests/support/fixtures.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/common/notification_service.h"
#include "ui/main/job_list_model.h"
#include "ui/main/main_window.h"
#include "ui/windows/pre_run_check_window.h"
#include "ui/windows/progress_window.h"
#include "ui/windows/run_report_window.h"

namespace kestrel::uitest {
namespace {

namespace fs = std::filesystem;

class FakeNotifications : public ui::NotificationService {
 public:
  FakeNotifications() { ui::SetNotificationService(this); }
  ~FakeNotifications() override { ui::SetNotificationService(nullptr); }
  bool Notify(const QString& title, const QString& body) override {
    shown << title + QStringLiteral(" | ") + body;
    return true;
  }
  QStringList shown;
};

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

class RunOutcomeTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;
  FakeDesktop desktop_;
  FakeNotifications notifications_;
  TestFiles files_;
  std::unique_ptr<ui::MainWindow> window_;

  // A window listing copies of a small clip under these names, with the MP4 profile.
  bool OpenWithClips(const std::string& test, const std::vector<std::string>& names) {
    files_ = FreshFiles(test);
    // The end-of-run action that opens the output folder does nothing here.
    settings::IniFile(files_.settings_file)
        .WriteString(settings::kSettingsSection, settings::key::kOpenFolderCommand, "true");
    QStringList paths;
    for (const std::string& name : names) {
      const std::string path = files_.folder + "/" + name;
      fs::copy_file(SmallClip("ui_outcome_clip.mkv", 1.5), path);
      paths << QString::fromStdString(path);
    }
    window_ = std::make_unique<ui::MainWindow>(files_.Setup());
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) return false;
    window_->AddPaths(paths, false);
    if (!WaitUntil([&] { return window_->Jobs().Count() == paths.size() && !window_->Adding(); },
                   30000))
      return false;
    return PickProfile(*window_, "General Video Formats", "MPEG-4 Video (*.mp4)");
  }

  void ClickStart() {
    QTest::mouseClick(window_->ToolButton(jobs::TJobCommand::kStart), Qt::LeftButton);
  }

  bool RunToEnd() {
    QSignalSpy finished(window_.get(), &ui::MainWindow::RunFinished);
    return window_->ProgressDialog()->isVisible() && finished.wait(120000);
  }

  QStringList ListTexts(QTreeWidget* list, int column) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      texts << list->topLevelItem(i)->text(column);
    return texts;
  }

 private slots:
  void init() { notifications_.shown.clear(); }
  void cleanup() {
    if (window_) window_->SetExitWithoutAsking(true);
    window_.reset();
  }

  void checkBeforeTheRunOffersFixCancelAndSkip() {
    QVERIFY(OpenWithClips("outcome_check", {"clash.mkv", "good.mkv", "clash.avi", "gone.mkv"}));
    fs::remove(files_.folder + "/gone.mkv");
    ui::PreRunCheckWindow* check = window_->CheckWindow();

    // Fix: back to the list on the first file concerned; nothing starts.
    ClickStart();
    QVERIFY(check->isVisible());
    QVERIFY(!window_->ProgressDialog()->isVisible());
    QCOMPARE(ListTexts(check->ProblemList(), 0), (QStringList{"clash.avi", "gone.mkv"}));
    const QStringList problems = ListTexts(check->ProblemList(), 1);
    QCOMPARE(problems[0], QString("Both this file and clash.mkv would be named clash_(new).mp4 in "
                                  "this run."));
    QVERIFY2(problems[1].startsWith("The source cannot be read: "), qPrintable(problems[1]));
    QTest::mouseClick(check->FixButton(), Qt::LeftButton);
    QVERIFY(!check->isVisible());
    QVERIFY(!window_->Run().Running());
    QCOMPARE(window_->Jobs().Selected(), 2);
    QCOMPARE(window_->StatusLine(),
             problems[0] + " Uncheck one of them or convert them in two runs.");

    // Cancel (Escape): nothing starts either, and nothing was written.
    ClickStart();
    QVERIFY(check->isVisible());
    QTest::keyClick(check, Qt::Key_Escape);
    QVERIFY(!check->isVisible());
    QVERIFY(!window_->Run().Running());
    QCOMPARE(window_->StatusLine(), QString("The conversion was not started."));
    QVERIFY(!fs::exists(files_.output_folder) || FilesIn(files_.output_folder).empty());

    // Skip: the other two convert; the skipped ones keep their reasons.
    ClickStart();
    QVERIFY(check->isVisible());
    QTest::mouseClick(check->SkipButton(), Qt::LeftButton);
    QVERIFY(RunToEnd());
    QCOMPARE(window_->Run().TaskRows(), (std::vector<int>{0, 1}));
    QCOMPARE(FilesIn(files_.output_folder),
             (std::vector<std::string>{"clash_(new).mp4", "good_(new).mp4"}));
    const jobs::TJobList& list = window_->Jobs();
    QCOMPARE(list.Row(0).ProgressText, std::string("100%"));
    QVERIFY(list.Row(0).Result == jobs::TJobResult::kConverted);
    QVERIFY(list.Row(2).Result == jobs::TJobResult::kSkipped);
    QCOMPARE(QString::fromStdString(list.Row(2).ResultReason), problems[0]);
    ui::RunReportWindow* report = window_->ReportWindow();
    QVERIFY(report->isVisible());
    QCOMPARE(report->CountsLabel()->text(), QString("2 converted, 2 skipped."));
    QVERIFY(!report->RetryButton()->isEnabled());  // nothing failed
  }

  void brokenFileFailsAloneAndRetryRunsIt() {
    QVERIFY(OpenWithClips("outcome_retry", {"one.mkv", "two.mkv", "three.mkv"}));
    // The broken file probes well enough to be added; its pictures do not decode.
    const std::string broken = files_.folder + "/broken.webm";
    fs::copy_file(test::CorpusFile("webm_vp9_invalid_bitstream_exo.webm"), broken);
    fs::permissions(broken, fs::perms::owner_write, fs::perm_options::add);
    window_->AddPaths({QString::fromStdString(broken)}, false);
    QVERIFY(WaitUntil([&] { return window_->Jobs().Count() == 4 && !window_->Adding(); }, 30000));
    QCOMPARE(window_->Jobs().Row(3).Caption, broken);

    // The user works in another window of the desktop meanwhile.
    ClickStart();
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(RunToEnd());
    const jobs::TJobList& list = window_->Jobs();
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(list.Row(row).ProgressText, std::string("100%"));
      QVERIFY(list.Row(row).Result == jobs::TJobResult::kConverted);
    }
    QVERIFY(list.Row(3).Result == jobs::TJobResult::kFailed);
    QVERIFY(list.Row(3).ProgressText != "100%");
    QVERIFY(!list.Row(3).ResultReason.empty());
    qInfo("broken.webm: %s", list.Row(3).ResultReason.c_str());
    QCOMPARE(FilesIn(files_.output_folder),
             (std::vector<std::string>{"one_(new).mp4", "three_(new).mp4", "two_(new).mp4"}));
    const QModelIndex progress = window_->JobModel().index(3, ui::JobListModel::kProgress);
    QCOMPARE(progress.data(Qt::ToolTipRole).toString(),
             "Failed: " + QString::fromStdString(list.Row(3).ResultReason));

    ui::RunReportWindow* report = window_->ReportWindow();
    QVERIFY(report->isVisible());
    QCOMPARE(report->CountsLabel()->text(), QString("3 converted, 1 failed."));
    QCOMPARE(ListTexts(report->ResultList(), 1),
             (QStringList{"Converted", "Converted", "Converted", "Failed"}));
    QCOMPARE(report->ResultList()->topLevelItem(3)->text(0), QString("broken.webm"));
    QCOMPARE(report->ResultList()->topLevelItem(3)->text(2),
             QString::fromStdString(list.Row(3).ResultReason));
    QCOMPARE(notifications_.shown, QStringList{"Conversion finished | 3 converted, 1 failed."});

    // The user mends the file and retries: only that row runs.
    fs::remove(broken);
    fs::copy_file(SmallClip("ui_outcome_clip.mkv", 1.5), broken);
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QSignalSpy finished(window_.get(), &ui::MainWindow::RunFinished);
    QTest::mouseClick(report->RetryButton(), Qt::LeftButton);
    QVERIFY(!report->isVisible());
    QCOMPARE(list.CheckedRows(), (std::vector<int>{3}));
    QVERIFY(finished.wait(120000));
    QCOMPARE(window_->Run().TaskRows(), (std::vector<int>{3}));
    QVERIFY(list.Row(3).Result == jobs::TJobResult::kConverted);
    QVERIFY(list.Row(0).Result == jobs::TJobResult::kConverted);  // marks of earlier runs stay
    QCOMPARE(FilesIn(files_.output_folder),
             (std::vector<std::string>{"broken_(new).mp4", "one_(new).mp4", "three_(new).mp4",
                                       "two_(new).mp4"}));
    QVERIFY(!report->isVisible());  // everything converted: no report
    QCOMPARE(window_->StatusLine(), QString("Every file was converted."));
    QCOMPARE(notifications_.shown.size(), 1);  // the window was active
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::RunOutcomeTest)
#include "run_outcome_test.moc"
