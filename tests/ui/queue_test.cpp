// The job list kept for a restart and the copying of edits to checked jobs, on real
// clips: the real program is killed with its list on disk and the list comes back with
// every edit; a kept list that cannot be read is reported and set aside; "Apply Edits to
// Checked Files..." is driven from the list menu with the mouse.
#include <signal.h>

#include <QCheckBox>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "jobs/apply_edits.h"
#include "jobs/crop_geometry.h"
#include "jobs/queue_state.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/main/apply_edits_dialog.h"
#include "ui/main/job_list_model.h"
#include "ui/main/job_list_view.h"
#include "ui/main/main_window.h"

namespace kestrel::uitest {
namespace {

namespace fs = std::filesystem;
constexpr std::int64_t kSecond = 1000000;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program's files linked into a folder of their own, so that its settings file (kept
// beside a portable program) is the test's and not the build tree's.
std::string ProgramCopy(const std::string& folder) {
  const std::string bin = std::string(KESTREL_BINARY_DIR) + "/bin/";
  fs::create_directories(folder);
  for (const char* name : {"kestrel", "kestrelxboxformat.ini", "libkestrel_effects_qt.so"}) {
    std::error_code ec;
    fs::create_hard_link(bin + name, folder + "/" + name, ec);
    if (ec) fs::copy_file(bin + name, folder + "/" + name, fs::copy_options::overwrite_existing);
  }
  return folder + "/kestrel";
}

// The selected job's edits as its dialogs' Oks leave them.
void EditRecord(jobs::TlvFilesRecord& r, int width, int height) {
  jobs::TCropEditor crop;
  crop.Place(jobs::kCropPreviewBox, width, height);
  crop.SetMargins({30, 40, 10, 20});
  jobs::StoreCrop(crop, r);
  r.Zoom = "full";
  r.TrimStart = kSecond / 2;
  r.TrimLength = 1200000;
  r.WaterText = "kept\nmark";
  r.WaterFont = {"DejaVu Sans", 12, 0x0000FF, fsBold};
  r.TextX = 16, r.TextY = 12, r.TextHoriz = 10, r.TextVert = 10;
  r.Brightness = 320, r.Contrast = 15, r.Saturation = 200, r.Exposure = -30;
  r.ProcessText = true;
}

}  // namespace

class QueueTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;
  TestFiles files_;
  std::unique_ptr<ui::MainWindow> window_;

  ui::MainWindow& Open(const std::string& state_folder) {
    ui::MainWindowSetup setup = files_.Setup();
    setup.state_folder = state_folder;
    window_ = std::make_unique<ui::MainWindow>(setup);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) qWarning("window not exposed");
    return *window_;
  }
  void AddClips(const QStringList& clips) {
    dialogs_.files_to_open = clips;
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(WaitUntil([&] { return !window_->Adding(); }, 20000));
  }
  // A copy of a clip under a name of this test's own.
  QString Clip(const std::string& fixture, const std::string& name, double seconds = 2,
               const std::string& size = "160x120") {
    const std::string path = files_.folder + "/" + name;
    fs::copy_file(SmallClip(fixture, seconds, size), path, fs::copy_options::overwrite_existing);
    return QString::fromStdString(path);
  }

 private slots:
  void init() { dialogs_.messages.clear(); }
  void cleanup() {
    if (window_) window_->SetExitWithoutAsking(true);
    window_.reset();
  }

  // The list with its edits survives the real program being killed; a file that vanished
  // meanwhile comes back as a missing row.
  void listSurvivesAKill() {
    files_ = FreshFiles("queue_kill");
    const std::string state_home = files_.folder + "/state";
    const std::string state_folder = state_home + "/kestrel/";
    const std::string state_file = state_folder + jobs::kQueueStateFileName;
    const QString a = Clip("ui_add_clip.mkv", "a.mkv");
    const QString b = Clip("ui_add_clip.mkv", "b.mkv");
    const QString c = Clip("ui_add_clip.mkv", "c.mkv");

    // A session adds two files, edits the first and unchecks the second, and ends without
    // a clean exit.
    Open(state_folder);
    AddClips({a, b});
    QCOMPARE(window_->Jobs().Count(), 2);
    EditRecord(window_->Jobs().Record(0), 160, 120);
    window_->JobModel().RowChanged(0);
    ClickCheckBox(*window_, 1);
    QVERIFY(!window_->Jobs().Row(1).Checked);
    const std::string edited = jobs::QueueStateText(window_->Jobs(), window_->FormatCode());
    QVERIFY(WaitUntil([&] { return ReadText(state_file) == edited; }, 5000));
    window_.reset();  // no close: as a crash leaves it
    QVERIFY(fs::exists(state_file));

    // The real program restores it (told so by its environment), adds a third file from its
    // command line, keeps all three, and is killed.
    const std::string program = ProgramCopy(files_.folder + "/program");
    QProcess kestrel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", QString::fromStdString(files_.folder + "/home"));
    env.insert("XDG_STATE_HOME", QString::fromStdString(state_home));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(files_.folder + "/config"));
    env.insert("XDG_CACHE_HOME", QString::fromStdString(files_.folder + "/cache"));
    env.insert("KESTREL_RESTORE_QUEUE", "yes");
    kestrel.setProcessEnvironment(env);
    kestrel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    kestrel.start(QString::fromStdString(program), {c});
    QVERIFY(kestrel.waitForStarted(10000));
    QVERIFY2(WaitUntil(
                 [&] {
                   const auto parsed = jobs::ParseQueueState(ReadText(state_file));
                   return parsed.state && parsed.state->rows.size() == 3;
                 },
                 60000),
             ReadText(state_file).c_str());
    ::kill(static_cast<pid_t>(kestrel.processId()), SIGKILL);
    QVERIFY(kestrel.waitForFinished(10000));
    QCOMPARE(kestrel.exitStatus(), QProcess::CrashExit);

    // The next start asks, and every job and edit is back; the file deleted meanwhile is a
    // missing row, not a dropped one.
    fs::remove(b.toStdString());
    Open(state_folder);
    QVERIFY(window_->OfferQueueRestore());
    QCOMPARE(dialogs_.messages.size(), 1);
    QCOMPARE(dialogs_.messages[0].title, QStringLiteral("Restore"));
    QVERIFY(dialogs_.messages[0].text.contains("of 3 files"));
    QVERIFY(dialogs_.messages[0].text.contains("1 of them is missing"));
    jobs::TJobList& list = window_->Jobs();
    QCOMPARE(list.Count(), 3);
    // (Adding files selects the first row, so the selection is not compared.)
    // Everything comes back as it was kept, but the destinations: they are named anew for
    // the output folder of the program that restores them.
    const auto kept = jobs::ParseQueueState(edited).state;
    jobs::TJobList first_two;
    first_two.Restore({list.Row(0), list.Row(1)}, kept->selected);
    for (int row = 0; row < 2; ++row) {
      QVERIFY(!first_two.Row(row).DestFileText.empty());
      first_two.Row(row).DestFileText = kept->rows[static_cast<size_t>(row)].DestFileText;
      first_two.Record(row).DestFile = kept->rows[static_cast<size_t>(row)].Record.DestFile;
    }
    QCOMPARE(jobs::QueueStateText(first_two, window_->FormatCode()), edited);
    QCOMPARE(list.Row(2).Caption, c.toStdString());
    QVERIFY(!list.Row(0).Missing);
    QVERIFY(list.Row(1).Missing);
    QCOMPARE(
        window_->JobModel().index(1, ui::JobListModel::kProgress).data(Qt::DisplayRole).toString(),
        QStringLiteral("Missing"));

    // A clean exit leaves nothing to restore.
    dialogs_.answer = ui::MessageAnswer::kYes;
    QVERIFY(window_->close());
    QVERIFY(!fs::exists(state_file));
  }

  void unreadableOrDeclinedListIsNotRestored() {
    files_ = FreshFiles("queue_damaged");
    const std::string state_folder = files_.folder + "/state/kestrel/";
    const std::string state_file = state_folder + jobs::kQueueStateFileName;
    fs::create_directories(state_folder);
    std::ofstream(state_file) << "KestrelJobList 9\n";
    Open(state_folder);
    QVERIFY(!window_->OfferQueueRestore());
    QCOMPARE(dialogs_.messages.size(), 1);
    QCOMPARE(dialogs_.messages[0].title, QStringLiteral("Warning"));
    QVERIFY(dialogs_.messages[0].text.contains("version 9"));
    QVERIFY(!fs::exists(state_file));
    bool set_aside = false;
    for (const auto& entry : fs::directory_iterator(state_folder))
      set_aside = set_aside || ReadText(entry.path()) == "KestrelJobList 9\n";
    QVERIFY(set_aside);

    // A list the user declines is gone; the window stays empty.
    jobs::TJobList kept;
    kept.Restore({jobs::TJobRow{}}, 0);
    kept.Row(0).Caption = kept.Row(0).Record.SourceFile = "/nowhere/x.avi";
    std::ofstream(state_file) << jobs::QueueStateText(kept, 1);
    window_.reset();
    dialogs_.messages.clear();
    dialogs_.answer = ui::MessageAnswer::kNo;
    Open(state_folder);
    QVERIFY(!window_->OfferQueueRestore());
    QCOMPARE(dialogs_.messages.size(), 1);
    QCOMPARE(window_->Jobs().Count(), 0);
    QVERIFY(!fs::exists(state_file));
  }

  // Crop, trim and colour of the first job, chosen in the dialog with the mouse, reach the
  // other checked jobs fitted to each: a larger picture gets the same share cropped, a
  // shorter clip gets the trim cut at its end (and says so), the unchecked job nothing.
  void applyEditsToCheckedFiles() {
    files_ = FreshFiles("queue_apply");
    const QString source = Clip("ui_add_clip.mkv", "source.mkv");
    const QString large = Clip("queue_large.mkv", "large.mkv", 2, "320x240");
    const QString shorter = Clip("queue_short.mkv", "short.mkv", 1);
    const QString left_out = Clip("ui_add_clip.mkv", "unchecked.mkv");
    Open({});
    AddClips({source, large, shorter, left_out});
    QCOMPARE(window_->Jobs().Count(), 4);
    ClickCheckBox(*window_, 3);
    EditRecord(window_->Jobs().Record(0), 160, 120);
    const jobs::TlvFilesRecord edited = window_->Jobs().Record(0);

    ui::JobListView* view = window_->JobView();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {},
                      view->visualRect(window_->JobModel().index(0, 1)).center());
    QMenu* menu = window_->ListMenu();
    QVERIFY(WaitUntil([&] { return menu->isVisible(); }, 2000));
    QAction* apply = nullptr;
    for (QAction* action : menu->actions())
      if (action->text().startsWith("A&pply Edits")) apply = action;
    QVERIFY(apply && apply->isEnabled());
    QVERIFY(AnswerModal<ui::ApplyEditsDialog>(
        [&] { QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(apply).center()); },
        [&](ui::ApplyEditsDialog* dialog) {
          QVERIFY(!dialog->OkButton()->isEnabled());
          for (unsigned group : {jobs::kEditCrop, jobs::kEditTrim, jobs::kEditColour}) {
            QCheckBox* box = dialog->Box(group);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
          }
          QCOMPARE(dialog->Groups(),
                   unsigned(jobs::kEditCrop | jobs::kEditTrim | jobs::kEditColour));
          QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        }));

    const jobs::TJobList& list = window_->Jobs();
    const jobs::TlvFilesRecord& big = list.Record(1);
    QCOMPARE(big.SpinUp, edited.SpinUp);  // the same aspect: the same preview margins
    // Twice the source pixels, within the even rounding.
    QVERIFY(std::abs(big.CropTop - 2 * edited.CropTop) <= 2);
    QVERIFY(std::abs(big.CropLeft - 2 * edited.CropLeft) <= 2);
    QVERIFY(big.CropLeft % 2 == 0 && big.CropTop % 2 == 0);
    QCOMPARE(big.TrimStart, edited.TrimStart);
    QCOMPARE(big.TrimLength, edited.TrimLength);
    QCOMPARE(big.Brightness, 320);
    QCOMPARE(big.WaterText, std::string());  // marks were not chosen
    const jobs::TJobRow& cut = list.Row(2);
    QCOMPARE(cut.Record.TrimStart, edited.TrimStart);
    QCOMPARE(cut.Record.TrimLength, std::int64_t(0));  // to its end
    QCOMPARE(cut.Record.CropTop, edited.CropTop);
    QCOMPARE(list.Record(3).Brightness, 255);
    QCOMPARE(list.Record(0).CropTop, edited.CropTop);
    QCOMPARE(dialogs_.messages.size(), 1);
    QCOMPARE(dialogs_.messages[0].title, QStringLiteral("Apply Edits"));
    QVERIFY2(dialogs_.messages[0].text.contains("short.mkv: trim cut at its end"),
             qPrintable(dialogs_.messages[0].text));
    QVERIFY(dialogs_.messages[0].text.contains("large.mkv: crop fitted to its 320x240 picture"));
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::QueueTest)
#include "queue_test.moc"
