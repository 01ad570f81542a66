// The preview pane with real clips, driven with mouse clicks: the buttons through play,
// pause, resume and stop, the duration label, the seek of a release on the position bar,
// the end of the file, the stored volume and mute, and snapshots read back as images. Then
// the pane in the main window: a double-click on a row, Play on an empty list.
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "settings/locations.h"
#include "settings/settings_keys.h"
#include "tests/support/fixtures.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/main/job_list_model.h"
#include "ui/main/job_list_view.h"
#include "ui/main/main_window.h"
#include "ui/main/main_window_plugins.h"
#include "ui/main/preview_pane.h"
#include "ui/player/widget_surface.h"

namespace kestrel::uitest {
namespace {

namespace fs = std::filesystem;

// A clip of red pictures only, two a second, of any length: cheap to make even for an hour.
std::string LongClip(const std::string& name, const std::string& seconds) {
  return test::MakeFixture(
      name, "-f lavfi -i color=c=red:s=16x16:r=2 -t " + seconds + " -c:v mpeg4 -g 1000");
}

// The seconds a position label shows ("00:00:09.960" gives 9.96); -1 when it shows none.
double LabelSeconds(const QLabel* label) {
  const QStringList parts = label->text().split(QLatin1Char(':'));
  if (parts.size() != 3 || !parts[2].contains(QLatin1Char('.'))) return -1;
  return parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toDouble();
}

bool Enabled(QWidget* widget) {
  return widget->isEnabled();
}

}  // namespace

class PreviewPaneTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;
  FakeDesktop desktop_;
  TestFiles files_;
  std::unique_ptr<settings::IniFile> settings_;
  std::unique_ptr<TMediaPlayer> player_;
  std::unique_ptr<ui::PreviewPane> pane_;
  std::string file_;  // what the pane's Play opens

  // A pane over a fresh settings file with `entries` stored first.
  ui::PreviewPane& Open(const std::string& name,
                        std::initializer_list<std::pair<const char*, const char*>> entries = {}) {
    pane_.reset();
    player_.reset();
    files_ = FreshFiles(name);
    settings_ = std::make_unique<settings::IniFile>(files_.settings_file);
    for (const auto& [key, value] : entries)
      settings_->WriteString(settings::kSettingsSection, key, value);
    player_ = std::make_unique<TMediaPlayer>();
    pane_ = std::make_unique<ui::PreviewPane>(*player_, *settings_,
                                              settings::ExecutableDir() + "LibAV");
    pane_->SetSource({[this] { return file_; }, [] { return false; }});
    pane_->show();
    if (!QTest::qWaitForWindowExposed(pane_.get())) qWarning("pane not exposed");
    return *pane_;
  }
  // Plays `file` with the play button and waits until the player has reported it open.
  bool Play(const std::string& file) {
    file_ = file;
    QTest::mouseClick(pane_->PlayButton(), Qt::LeftButton);
    return WaitUntil([&] { return pane_->Model().Duration() > 0; }, 10000);
  }
  std::string Stored(const char* key) {
    return settings_->ReadString(settings::kSettingsSection, key, "(none)");
  }

 private slots:
  void init() {
    dialogs_.messages.clear();
    desktop_.folders.clear();
  }
  void cleanup() {
    pane_.reset();
    player_.reset();
  }

  void buttonsFollowPlayPauseResumeAndStop() {
    ui::PreviewPane& pane = Open("pane_buttons");
    QCOMPARE(pane.TimeLabel()->text(), QStringLiteral("00:00:00"));
    QCOMPARE(pane.DurationLabel()->text(), QStringLiteral("00:00:00"));
    QVERIFY(Enabled(pane.PlayButton()));
    QVERIFY(!Enabled(pane.PauseButton()) && !Enabled(pane.StopButton()));
    QVERIFY(!Enabled(pane.SnapshotButton()) && !Enabled(pane.PositionBar()));

    QVERIFY(Play(SmallClip("pane_clip.mkv", 4)));
    QCOMPARE(pane.DurationLabel()->text(), QStringLiteral("0:00:04"));
    QVERIFY(!Enabled(pane.PlayButton()));
    QVERIFY(Enabled(pane.PauseButton()) && Enabled(pane.StopButton()));
    QVERIFY(Enabled(pane.SnapshotButton()) && Enabled(pane.PositionBar()));
    QCOMPARE(pane.PositionBar()->maximum(), pane.PositionBar()->width());
    QTRY_VERIFY_WITH_TIMEOUT(LabelSeconds(pane.TimeLabel()) > 0, 5000);

    QTest::mouseClick(pane.PauseButton(), Qt::LeftButton);
    QVERIFY(Enabled(pane.PlayButton()) && !Enabled(pane.PauseButton()));
    QVERIFY(Enabled(pane.StopButton()) && Enabled(pane.SnapshotButton()));
    QTRY_COMPARE_WITH_TIMEOUT(player_->PlayState(), psPause, 5000);
    QTest::mouseClick(pane.PlayButton(), Qt::LeftButton);
    QVERIFY(!Enabled(pane.PlayButton()) && Enabled(pane.PauseButton()));
    QTRY_VERIFY_WITH_TIMEOUT(player_->PlayState() != psPause, 5000);
    QCOMPARE(QString::fromStdString(player_->FileName()), QString::fromStdString(file_));

    QTest::mouseClick(pane.StopButton(), Qt::LeftButton);
    QVERIFY(!player_->IsOpen());
    QCOMPARE(pane.TimeLabel()->text(), QStringLiteral("00:00:00"));
    QCOMPARE(pane.DurationLabel()->text(), QStringLiteral("00:00:00"));
    QVERIFY(Enabled(pane.PlayButton()) && !Enabled(pane.StopButton()));
    QVERIFY(!Enabled(pane.PositionBar()) && pane.PositionBar()->value() == 0);
  }

  void durationLabelRoundsHalfToEven_data() {
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("307.5 s") << "307.5"
                             << "0:05:08";
    QTest::newRow("3725 s") << "3725"
                            << "1:02:05";
  }
  void durationLabelRoundsHalfToEven() {
    QFETCH(QString, seconds);
    QFETCH(QString, label);
    Open("pane_duration");
    QVERIFY(Play(LongClip("pane_red_" + seconds.toStdString() + ".mkv", seconds.toStdString())));
    QCOMPARE(pane_->DurationLabel()->text(), label);
  }

  // The bar does not follow playback; the release at its middle seeks to half the file,
  // which the position reported next shows.
  void releaseAtTheMiddleOfTheBarSeeksToHalf() {
    ui::PreviewPane& pane = Open("pane_seek");
    QVERIFY(Play(SmallClip("pane_clip_20.mkv", 20)));
    QSlider* bar = pane.PositionBar();
    // Playback moves the bar while the user leaves it alone.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 5000);
    const QPoint middle(bar->width() / 2, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, middle);
    const int held = bar->value();
    QVERIFY(std::abs(held - bar->maximum() / 2) <= 2);
    QTest::qWait(400);  // playback does not take the bar from the user's hand
    QCOMPARE(bar->value(), held);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, middle);
    // Playing on from the start cannot reach 9 s in the time allowed.
    QTRY_VERIFY_WITH_TIMEOUT(LabelSeconds(pane.TimeLabel()) >= 9.0, 4000);
    QVERIFY(LabelSeconds(pane.TimeLabel()) < 12.5);
    // And the bar follows on from the middle.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > held, 3000);
  }

  void endOfFileStopsPausedAtTheStart() {
    ui::PreviewPane& pane = Open("pane_end");
    QVERIFY(Play(SmallClip("pane_clip_1.mkv", 1)));
    QTRY_VERIFY_WITH_TIMEOUT(Enabled(pane.PlayButton()), 10000);
    QCOMPARE(pane.Model().State(), jobs::TPreviewState::kStopped);
    QVERIFY(!Enabled(pane.PauseButton()) && !Enabled(pane.StopButton()));
    QVERIFY(!Enabled(pane.SnapshotButton()) && !Enabled(pane.PositionBar()));
    QTRY_COMPARE_WITH_TIMEOUT(player_->PlayState(), psPause, 5000);
    QVERIFY(player_->IsOpen());
    QTest::qWait(300);  // the player's report of its seek to the start changes nothing
    QCOMPARE(pane.TimeLabel()->text(), QStringLiteral("00:00:00"));
    QCOMPARE(pane.DurationLabel()->text(), QStringLiteral("00:00:00"));
    const std::int64_t position = player_->CurrentPosition();
    QVERIFY2(position < 500000, qPrintable(QString::number(position)));
    pane.Stop();  // stopping the preview lets the file go
    QVERIFY(!player_->IsOpen());
  }

  void storedVolumeAndMuteReachThePlayerThroughTheControls_data() {
    QTest::addColumn<QString>("volume");  // "" for none stored
    QTest::addColumn<QString>("mute");
    QTest::addColumn<int>("bar");
    QTest::addColumn<int>("playerVolume");
    QTest::addColumn<bool>("muted");
    QTest::newRow("none stored") << ""
                                 << "" << 128 << 128 << false;
    QTest::newRow("volume 64") << "64"
                               << "0" << 64 << 64 << false;
    QTest::newRow("volume 0") << "0"
                              << "0" << 128 << 128 << false;
    QTest::newRow("out of range") << "300"
                                  << "0" << 64 << 64 << false;
    QTest::newRow("mute 1") << ""
                            << "1" << 128 << 128 << true;
  }
  void storedVolumeAndMuteReachThePlayerThroughTheControls() {
    QFETCH(QString, volume);
    QFETCH(QString, mute);
    QFETCH(int, bar);
    QFETCH(int, playerVolume);
    QFETCH(bool, muted);
    const std::string v = volume.toStdString(), m = mute.toStdString();
    if (v.empty() && m.empty()) {
      Open("pane_sound");
    } else if (v.empty()) {
      Open("pane_sound", {{"mute", m.c_str()}});
    } else {
      Open("pane_sound", {{"volume", v.c_str()}, {"mute", m.c_str()}});
    }
    QCOMPARE(pane_->VolumeBar()->value(), bar);
    QCOMPARE(player_->AudioVolume(), playerVolume);
    QCOMPARE(pane_->MuteBox()->isChecked(), muted);
    QCOMPARE(player_->Mute(), muted);
    if (muted) QCOMPARE(Stored("mute"), std::string("1"));  // written again at start
    QVERIFY(Play(SmallClip("pane_clip.mkv", 4)));
    QCOMPARE(player_->AudioVolume(), playerVolume);
    QCOMPARE(player_->Mute(), muted);
  }

  void volumeIsStoredOnReleaseAndMuteOnClick() {
    ui::PreviewPane& pane = Open("pane_sound_store");
    QSlider* bar = pane.VolumeBar();
    bar->setFocus();
    QTest::keyPress(bar, Qt::Key_PageDown);
    const int lower = 128 - bar->pageStep();
    QCOMPARE(player_->AudioVolume(), lower);
    QCOMPARE(Stored("volume"), std::string("(none)"));  // only once the key is let go
    QTest::keyRelease(bar, Qt::Key_PageDown);
    QCOMPARE(Stored("volume"), std::to_string(lower));
    QTest::mouseClick(pane.MuteBox(), Qt::LeftButton);
    QVERIFY(player_->Mute());
    QCOMPARE(Stored("mute"), std::string("1"));
    QTest::mouseClick(pane.MuteBox(), Qt::LeftButton);
    QVERIFY(!player_->Mute());
    QCOMPARE(Stored("mute"), std::string("0"));
  }

  void snapshotWritesTheChosenFilesAsImagesOfTheirSizes_data() {
    QTest::addColumn<QString>("switches");  // snapFullSize, snapSmallSize, snapBmp, snapJpg
    QTest::addColumn<QStringList>("files");
    QTest::newRow("1/0/1/0") << "1010" << QStringList{"Snapshot_full.bmp"};
    QTest::newRow("all") << "1111"
                         << QStringList{"Snapshot_full.bmp", "Snapshot_small.bmp",
                                        "Snapshot_full.jpg", "Snapshot_small.jpg"};
    QTest::newRow("small jpeg") << "0101" << QStringList{"Snapshot_small.jpg"};
  }
  void snapshotWritesTheChosenFilesAsImagesOfTheirSizes() {
    QFETCH(QString, switches);
    QFETCH(QStringList, files);
    const std::string on = switches.toStdString();
    const std::string folder = test::TempDir() + "/pane_shots_" + on;
    fs::remove_all(folder);
    const std::string full(1, on[0]), small(1, on[1]), bmp(1, on[2]), jpg(1, on[3]);
    ui::PreviewPane& pane = Open("pane_snapshot", {{"SnapOutPutDir", folder.c_str()},
                                                   {"snapFullSize", full.c_str()},
                                                   {"snapSmallSize", small.c_str()},
                                                   {"snapBmp", bmp.c_str()},
                                                   {"snapJpg", jpg.c_str()},
                                                   {"jpgCmp", "90"}});
    QVERIFY(Play(SmallClip("pane_clip.mkv", 4)));
    QTRY_VERIFY_WITH_TIMEOUT(pane.Display()->PaintedFrames() > 0, 5000);
    // Two snapshots leave two sets: the second is numbered, nothing is replaced.
    QTest::mouseClick(pane.SnapshotButton(), Qt::LeftButton);
    QTest::mouseClick(pane.SnapshotButton(), Qt::LeftButton);
    QVERIFY2(dialogs_.messages.isEmpty(), qPrintable(dialogs_.Texts().join('\n')));

    QStringList written;
    for (const auto& entry : fs::directory_iterator(folder))
      written << QString::fromStdString(entry.path().filename().string());
    written.sort();
    QStringList expected = files;
    for (const QString& name : files) expected << QString(name).replace(".", "_1.");
    expected.sort();
    QCOMPARE(written, expected);
    const QSize area = pane.Display()->size();
    for (const QString& name : expected) {
      const QImage image(QString::fromStdString(folder + "/") + name);
      QVERIFY2(!image.isNull(), qPrintable(name));
      if (name.contains(QLatin1String("full"))) {
        QCOMPARE(image.size(), QSize(160, 120));
      } else {
        // The small picture fills the display one way and keeps the picture's 4:3 shape.
        QVERIFY2(image.width() == area.width() || image.height() == area.height(),
                 qPrintable(name));
        QVERIFY2(std::abs(image.width() * 3 - image.height() * 4) <= 4, qPrintable(name));
      }
      // The test picture's colours are there, not a blank picture.
      QVERIFY(image.pixelColor(image.width() / 8, image.height() / 3).saturation() > 100);
    }
    // The line under the controls names the last set; its link opens the folder.
    QVERIFY(pane.SnapshotLine()->isVisible());
    QVERIFY2(pane.SnapshotLine()->text().startsWith(QStringLiteral("Snapshot saved: ") +
                                                    QString(files[0]).replace(".", "_1.")),
             qPrintable(pane.SnapshotLine()->text()));
    QVERIFY(pane.SnapshotLine()->text().contains(QString::fromStdString(folder)));
    QVERIFY(desktop_.folders.isEmpty());
    emit pane.SnapshotLine()->linkActivated(QStringLiteral("folder"));
    QCOMPARE(desktop_.folders, QStringList{QString::fromStdString(folder)});
  }

  // A folder that cannot be made gives way to the default folder with a warning; a name
  // taken there (even by a folder) is skipped, never replaced. A file that cannot be
  // written is reported, the files after it are not written and no line is shown.
  void snapshotFallsBackSkipsTakenNamesAndStopsAtAFileItCannotWrite() {
    const std::string home = test::TempDir() + "/pane_home";
    fs::remove_all(home);
    fs::create_directories(home + "/videoconverter/Snapshot_small.bmp");  // in the way
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    setenv("HOME", home.c_str(), 1);
    const std::string blocked = test::TempDir() + "/pane_blocked";
    fs::remove_all(blocked);
    { std::ofstream(blocked) << "a file"; }
    ui::PreviewPane& pane =
        Open("pane_snapshot_fallback", {{"SnapOutPutDir", (blocked + "/shots").c_str()},
                                        {"snapFullSize", "1"},
                                        {"snapSmallSize", "1"},
                                        {"snapBmp", "1"},
                                        {"snapJpg", "0"}});
    QVERIFY(Play(SmallClip("pane_clip.mkv", 4)));
    QTRY_VERIFY_WITH_TIMEOUT(pane.Display()->PaintedFrames() > 0, 5000);
    QTest::mouseClick(pane.SnapshotButton(), Qt::LeftButton);
    setenv("HOME", saved_home.c_str(), 1);

    QCOMPARE(dialogs_.messages.size(), 1);
    QCOMPARE(dialogs_.messages[0].title, QStringLiteral("Warning"));
    QCOMPARE(dialogs_.messages[0].text,
             QString::fromStdString("Cannot create output directory:" + blocked +
                                    "/shots.It will create default directory " + home +
                                    "/videoconverter!"));
    QCOMPARE(Stored("SnapOutPutDir"), home + "/videoconverter");
    QVERIFY(fs::is_directory(home + "/videoconverter/Snapshot_small.bmp"));
    QVERIFY(!fs::exists(home + "/videoconverter/Snapshot_full.bmp"));
    for (const char* name : {"Snapshot_full_1.bmp", "Snapshot_small_1.bmp"})
      QVERIFY2(!QImage(QString::fromStdString(home + "/videoconverter/" + name)).isNull(), name);

    // A folder nobody may write in, root included.
    dialogs_.messages.clear();
    pane.SnapshotLine()->hide();
    settings_->WriteString(settings::kSettingsSection, "SnapOutPutDir", "/proc/self");
    QTest::mouseClick(pane.SnapshotButton(), Qt::LeftButton);
    QCOMPARE(dialogs_.messages.size(), 1);
    QVERIFY2(dialogs_.messages[0].text.startsWith(
                 QStringLiteral("Cannot write the snapshot file /proc/self/Snapshot_full.bmp")),
             qPrintable(dialogs_.messages[0].text));
    QCOMPARE(dialogs_.messages[0].icon, ui::MessageIcon::kError);
    QVERIFY(!pane.SnapshotLine()->isVisible());
    QVERIFY(desktop_.folders.isEmpty());
  }

  // A listed source replaced by a folder, or gone, cannot play: Play says why.
  void playSaysWhyAFileCannotPlay_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder"
                            << "it is a folder, not a media file.";
    QTest::newRow("gone") << "gone"
                          << "the file no longer exists.";
  }
  void playSaysWhyAFileCannotPlay() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    ui::PreviewPane& pane = Open("pane_unplayable");
    file_ = files_.folder + "/clip.mkv";
    if (kind == "folder") fs::create_directories(file_);
    QTest::mouseClick(pane.PlayButton(), Qt::LeftButton);
    QCOMPARE(dialogs_.messages.size(), 1);
    QCOMPARE(dialogs_.messages[0].title, QStringLiteral("Play"));
    QCOMPARE(dialogs_.messages[0].text,
             QString::fromStdString(file_ + " cannot be played: ") + reason);
    QCOMPARE(dialogs_.messages[0].icon, ui::MessageIcon::kWarning);
    // Stop brings the controls back; a real clip then plays.
    QTest::mouseClick(pane.StopButton(), Qt::LeftButton);
    QVERIFY(Play(SmallClip("pane_clip.mkv", 4)));
    QCOMPARE(dialogs_.messages.size(), 1);
  }

  // In the main window: a double-click plays its row; Play on an empty list opens the add
  // dialog and plays the first file added.
  void mainWindowRowsStartThePreview() {
    const TestFiles files = FreshFiles("pane_window");
    ui::MainWindow window(files.Setup());
    ui::PreviewPane* pane = ui::InstallPreviewPane(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString a = QString::fromStdString(SmallClip("pane_clip.mkv", 4));
    const QString b = QString::fromStdString(SmallClip("pane_clip_1.mkv", 1));
    dialogs_.files_to_open = {a, b};
    QTest::mouseClick(pane->PlayButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.Jobs().Count(), 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(window.Player().FileName()), a, 10000);
    QVERIFY(!Enabled(pane->PlayButton()));

    const QRect row = window.JobView()->visualRect(window.JobModel().index(1, 0));
    const QPoint inside(row.right() - 10, row.center().y());  // on the caption, not the box
    QTest::mouseDClick(window.JobView()->viewport(), Qt::LeftButton, {}, inside);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(window.Player().FileName()), b, 10000);

    window.ClearList();  // an empty list stops the preview
    QVERIFY(Enabled(pane->PlayButton()) && !Enabled(pane->StopButton()));
    window.SetExitWithoutAsking(true);
    window.close();
  }

  // Selecting a row shows its first picture, paused at the start, and Play plays it from
  // there; removing the row that previews lets its file go and shows the row selected
  // next; removing the last one stops the preview.
  void selectingARowShowsItsFirstPictureAndRemovingItLetsItGo() {
    const TestFiles files = FreshFiles("pane_select");
    ui::MainWindow window(files.Setup());
    ui::PreviewPane* pane = ui::InstallPreviewPane(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString a = QString::fromStdString(SmallClip("pane_clip.mkv", 4));
    const QString b = QString::fromStdString(SmallClip("pane_clip_1.mkv", 1));
    window.AddPaths({a, b}, false);
    QTRY_VERIFY_WITH_TIMEOUT(window.Jobs().Count() == 2 && !window.Adding(), 20000);

    const QRect row = window.JobView()->visualRect(window.JobModel().index(1, 0));
    QTest::mouseClick(window.JobView()->viewport(), Qt::LeftButton, {},
                      QPoint(row.right() - 10, row.center().y()));
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(window.Player().FileName()), b, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window.Player().PlayState(), psPause, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(pane->Display()->PaintedFrames() > 0, 5000);
    QCOMPARE(pane->Model().State(), jobs::TPreviewState::kPaused);
    QVERIFY(Enabled(pane->PlayButton()) && !Enabled(pane->PauseButton()));
    QVERIFY(window.Player().CurrentPosition() < 100000);
    QTest::mouseClick(pane->PlayButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(LabelSeconds(pane->TimeLabel()) > 0.2, 5000);

    QTest::mouseClick(window.ToolButton(jobs::TJobCommand::kRemove), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(window.Player().FileName()), a, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(pane->Model().State(), jobs::TPreviewState::kPaused, 5000);
    QTest::mouseClick(window.ToolButton(jobs::TJobCommand::kRemove), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Player().IsOpen(), 5000);
    QCOMPARE(pane->Model().State(), jobs::TPreviewState::kStopped);
    window.SetExitWithoutAsking(true);
    window.close();
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::PreviewPaneTest)
#include "preview_pane_test.moc"
