// Edits made through the editing dialogs reach the conversion: a crop, a trim, a text mark
// and a brightness change set in the dialogs on a row of the main window, then Start; the
// output has the cropped size, the trimmed length, the text where the dialog placed it
// and the brightness the dialog's preview showed. The Edit menu opens the dialogs.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <filesystem>

#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"
#include "tests/ui/dialog_test_support.h"
#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/dialogs/crop_dialog.h"
#include "ui/dialogs/editing_dialogs.h"
#include "ui/dialogs/preview_controls.h"
#include "ui/dialogs/preview_player.h"
#include "ui/dialogs/trim_dialog.h"
#include "ui/dialogs/watermark_dialog.h"
#include "ui/format/format_boxes.h"
#include "ui/main/main_window.h"

namespace kestrel::uitest {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr std::int64_t kSecond = 1000000;

// A flat grey picture: marks and level changes are easy to find in it.
std::string GreyClip() {
  return test::MakeFixture("edit_grey.mkv",
                           "-f lavfi -i color=c=0x808080:size=320x240:rate=25:duration=4 "
                           "-f lavfi -i sine=frequency=440:duration=4 -c:v mpeg4 -q:v 2 "
                           "-c:a mp2 -shortest");
}

// The first picture of a file as rgb24 bytes.
std::vector<std::uint8_t> FirstPicture(const std::string& path) {
  std::string raw;
  test::RunCommand("ffmpeg -nostdin -v error -i " + test::ShellQuote(path) +
                       " -frames:v 1 -f rawvideo -pix_fmt rgb24 -",
                   &raw);
  return {raw.begin(), raw.end()};
}

int VideoFrames(const std::string& path) {
  return static_cast<int>(test::FrameChecksums(path).size());
}

}  // namespace

class EditingConversionTest : public QObject {
  Q_OBJECT

 private:
  FakeDialogs dialogs_;
  FakeDesktop desktop_;

  static std::unique_ptr<ui::MainWindow> OpenWindow(const TestFiles& files,
                                                    const std::string& clip) {
    auto window = std::make_unique<ui::MainWindow>(files.Setup());
    ui::InstallEditingDialogs(*window);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
    window->AddPaths({QString::fromStdString(clip)}, false);
    WaitUntil([&] { return window->Jobs().Count() == 1 && !window->Adding(); }, 20000);
    return window;
  }

  // Types the four margins (source pixels: top, left, bottom, right) into the crop dialog.
  static void Crop(jobs::TJobRow& row, const std::array<int, 4>& margins) {
    ui::CropDialog dialog(row);
    dialog.show();
    QVERIFY(WaitUntil([&] { return dialog.Spin(jobs::TCropSide::kUp)->isEnabled(); }, 10000));
    const jobs::TCropSide sides[] = {jobs::TCropSide::kUp, jobs::TCropSide::kLeft,
                                     jobs::TCropSide::kDown, jobs::TCropSide::kRight};
    for (int i = 0; i < 4; ++i) TypeInto(dialog.Spin(sides[i]), QString::number(margins[i]));
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  }

  // Keeps from about 1 s to about 3 s, marked with the keys while paused.
  static void Trim(jobs::TJobRow& row) {
    ui::TrimDialog dialog(row);
    dialog.show();
    QVERIFY(WaitForPictures(dialog.Surface(), 1));
    QTest::mouseClick(dialog.Controls()->PauseButton(), Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return dialog.Player().Paused(); }, 5000));
    // The arrows step to key pictures, about a second at a time, either way.
    auto step_to = [&](double seconds) {
      const std::int64_t target = static_cast<std::int64_t>(seconds * kSecond);
      for (int tries = 0; tries < 12; ++tries) {
        const std::int64_t before = dialog.Player().Position();
        if (std::abs(before - target) < 400000) return true;
        QTest::keyClick(&dialog, before < target ? Qt::Key_Right : Qt::Key_Left);
        WaitUntil([&] { return dialog.Player().Position() != before; }, 5000);
      }
      return false;
    };
    QVERIFY(step_to(1));
    QTest::keyClick(&dialog, Qt::Key_BracketLeft);
    QVERIFY(step_to(3));
    QTest::keyClick(&dialog, Qt::Key_BracketRight);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  }

  // A white bold text in the middle and brightness 200; returns the level the preview
  // showed for the grey background.
  static int MarkAndDarken(jobs::TJobRow& row) {
    ui::WatermarkDialog dialog(row);
    dialog.show();
    dialog.TextBox()->setFocus();
    QTest::keyClicks(dialog.TextBox(), "KESTREL");
    ChooseComboItem(dialog.SizeBox(), QStringLiteral("20"));
    ChooseComboItem(dialog.ColourBox(), QStringLiteral("White"));
    QTest::mouseClick(dialog.StyleBox(fsBold), Qt::LeftButton);
    for (QSlider* slider :
         {dialog.Slider(&TItemEffects::TextHoriz), dialog.Slider(&TItemEffects::TextVert)}) {
      for (int i = 0; i < 5; ++i) QTest::keyClick(slider, Qt::Key_PageUp);
    }
    dialog.Tabs()->setCurrentIndex(2);
    TypeInto(dialog.EffectSpin(&TItemEffects::Brightness), QStringLiteral("200"));
    WaitForPictures(dialog.Surface(), 4);
    const SurfaceFrame shown = dialog.Surface().Last();
    const int level = shown.Picture ? PixelAt(*shown.Picture, 40, 200).g : -1;
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    return level;
  }

 private slots:
  void editsMadeInTheDialogsReachTheOutput() {
    const TestFiles files = FreshFiles("edit_convert");
    const std::string clip = GreyClip();
    auto window = OpenWindow(files, clip);
    QCOMPARE(window->Jobs().Count(), 1);
    jobs::TJobRow& row = window->Jobs().Row(0);
    Crop(row, {20, 20, 0, 0});
    Trim(row);
    const int preview_level = MarkAndDarken(row);
    const jobs::TlvFilesRecord& r = row.Record;
    QCOMPARE(r.CropTop, 20);
    QCOMPARE(r.CropLeft, 20);
    QCOMPARE(r.TextX, kWidth / 2);
    QCOMPARE(r.TextY, kHeight / 2);
    QVERIFY2(r.TrimStart > 0 && r.TrimLength > kSecond,
             qPrintable(QStringLiteral("%1 %2").arg(r.TrimStart).arg(r.TrimLength)));
    QVERIFY2(preview_level > 90 && preview_level < 110, qPrintable(QString::number(preview_level)));

    QVERIFY(PickProfile(*window, "General Video Formats", "MPEG-4 Video (*.mp4)"));
    const int out_width = kWidth - r.CropLeft - r.CropRight;
    const int out_height = kHeight - r.CropTop - r.CropBottom;
    TypeAndLeave(window->Boxes()->Box(jobs::TPanelBox::kVideoSize),
                 QStringLiteral("%1x%2").arg(out_width).arg(out_height));
    // The source's own rate: the length is then counted in the source's pictures.
    QVERIFY(
        ChooseComboItem(window->Boxes()->Box(jobs::TPanelBox::kFrameRate), QStringLiteral("25")));
    QSignalSpy finished(window.get(), &ui::MainWindow::RunFinished);
    QTest::mouseClick(window->ToolButton(jobs::TJobCommand::kStart), Qt::LeftButton);
    QVERIFY(finished.wait(120000));
    const std::string output = files.output_folder + "/edit_grey_(new).mp4";
    const auto probe = test::Ffprobe(output);
    QCOMPARE(QString::fromStdString(probe.at("streams.stream.0.width")),
             QString::number(out_width));
    QCOMPARE(QString::fromStdString(probe.at("streams.stream.0.height")),
             QString::number(out_height));
    // The trimmed length within one picture.
    const int frames = VideoFrames(output);
    const int wanted = static_cast<int>(r.TrimLength * 25 / kSecond);
    QVERIFY2(std::abs(frames - wanted) <= 1,
             qPrintable(QStringLiteral("%1 pictures for %2").arg(frames).arg(wanted)));

    const std::vector<std::uint8_t> picture = FirstPicture(output);
    QCOMPARE(static_cast<int>(picture.size()), out_width * out_height * 3);
    auto green = [&](int x, int y) { return int{picture[3 * (y * out_width + x) + 1]}; };
    // The background has the level the preview showed.
    QVERIFY2(std::abs(green(20, 180) - preview_level) <= 6,
             qPrintable(QStringLiteral("%1 vs %2").arg(green(20, 180)).arg(preview_level)));
    // The text starts where the dialog put it, moved by the crop: white there, none above
    // it or left of it.
    const int text_x = r.TextX - r.CropLeft;
    const int text_y = r.TextY - r.CropTop;
    int inside = 0, outside = 0;
    for (int y = 0; y < out_height; ++y) {
      for (int x = 0; x < out_width; ++x) {
        if (green(x, y) < 200) continue;
        const bool in_box = x >= text_x - 2 && y >= text_y - 2 && y < text_y + 40;
        (in_box ? inside : outside) += 1;
      }
    }
    QVERIFY2(inside > 50 && outside == 0,
             qPrintable(QStringLiteral("%1 inside, %2 outside").arg(inside).arg(outside)));
    window->SetExitWithoutAsking(true);
  }

  // The crop dialog counts source pixels as kestrel-cli --crop does: the same numbers
  // typed in the dialog and given to the command cut the same picture, on a source of odd
  // proportions that the profile scales to its own frame size.
  void aCropTypedInTheDialogConvertsAsTheCommandLineCrop() {
    const TestFiles files = FreshFiles("crop_as_cli");
    const std::string clip = SmallClip("crop_as_cli.mkv", 1, "352x198");
    auto window = OpenWindow(files, clip);
    QCOMPARE(window->Jobs().Count(), 1);
    Crop(window->Jobs().Row(0), {30, 20, 10, 6});
    const jobs::TlvFilesRecord& r = window->Jobs().Row(0).Record;
    QCOMPARE(std::vector<int>({r.CropTop, r.CropLeft, r.CropBottom, r.CropRight}),
             std::vector<int>({30, 20, 10, 6}));
    QVERIFY(PickProfile(*window, 2603));
    QSignalSpy finished(window.get(), &ui::MainWindow::RunFinished);
    QTest::mouseClick(window->ToolButton(jobs::TJobCommand::kStart), Qt::LeftButton);
    QVERIFY(finished.wait(120000));
    window->SetExitWithoutAsking(true);
    window.reset();  // the settings file is written as the window closes

    // The command with the windows' settings file, so the profile is tuned alike.
    const test::CliInstall cli("crop_as_gui");
    std::filesystem::copy_file(files.settings_file, cli.SettingsFile(),
                               std::filesystem::copy_options::overwrite_existing);
    const std::string out = files.folder + "/command_output";
    const test::CliRun run = cli.Run("convert --profile 2603 --crop 30,20,10,6 --output-dir " +
                                     test::Q(out) + " " + test::Q(clip));
    QVERIFY2(run.status == 0, run.err.c_str());
    const std::string from_window = files.output_folder + "/crop_as_cli_(new).mp4";
    const std::string from_command = out + "/crop_as_cli_(new).mp4";
    const auto window_probe = test::Ffprobe(from_window);
    const auto command_probe = test::Ffprobe(from_command);
    for (const char* key : {"streams.stream.0.width", "streams.stream.0.height"}) {
      QCOMPARE(QString::fromStdString(window_probe.at(key)),
               QString::fromStdString(command_probe.at(key)));
    }
    QVERIFY(!test::FrameChecksums(from_window).empty());
    QVERIFY(test::FrameChecksums(from_window) == test::FrameChecksums(from_command));
  }

  void theEditMenuOpensTheDialogsOnTheSelectedRow() {
    const TestFiles files = FreshFiles("edit_menu");
    auto window = OpenWindow(files, SmallClip("edit_menu_clip.mkv", 3));
    QCOMPARE(window->Jobs().Selected(), 0);
    QStringList opened;
    for (const char* entry : {"&Crop", "&Trim", "&Video Effects && Watermark"}) {
      QAction* action = nullptr;
      for (QAction* candidate : window->EditMenu()->actions())
        if (candidate->text() == QLatin1String(entry)) action = candidate;
      QVERIFY2(action, entry);
      // The dialog is modal: a timer reads and closes it from inside its own loop.
      QTimer::singleShot(300, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        opened << dialog->windowTitle();
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
      });
      window->EditMenu()->popup(QPoint(0, 0));
      QVERIFY(WaitUntil([&] { return window->EditMenu()->isVisible(); }, 2000));
      QVERIFY(action->isEnabled());
      window->EditMenu()->close();
      action->trigger();
    }
    QCOMPARE(opened.size(), 3);
    QCOMPARE(opened[0], QStringLiteral("Crop"));
    QCOMPARE(opened[1], QStringLiteral("Trim"));
    QVERIFY(opened[2].startsWith(QStringLiteral("Watermark  ")));
    window->SetExitWithoutAsking(true);
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::EditingConversionTest)
#include "editing_conversion_test.moc"
