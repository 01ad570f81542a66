/*
 * Shows what a source file holds, reading it on a worker thread. ShowFile joins any earlier
 * reader, empties every field, takes a new generation number and starts a thread that runs
 * jobs::ReadFileInfo; the thread posts its result back to the main thread as a queued call to
 * ShowTexts, which drops it unless its generation is still the current one. reading_ and the
 * status label mark the wait, and the Read signal fires once the texts or an error are on screen.
 * The destructor joins the reader before the window goes.
 */
#include "ui/windows/file_info_window.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

#include "jobs/short_path.h"
#include "medialib/library_loader.h"
#include "medialib/main_thread.h"

namespace kestrel::ui {
namespace {

// One row of a group box: which slot of boxes_ it fills, its visible label and its accessible
// name.
struct BoxRow {
  FileInfoWindow::Box box;
  const char* label;
  const char* accessible;
};

// Position here is the order of rows on screen; the Box value, not the position, picks the boxes_
// slot. The two tables together cover all nine Box values, so every slot gets a box and Clear can
// use each one.
constexpr BoxRow kVideoRows[] = {
    {FileInfoWindow::kFormat, "Format:", "Video format"},
    {FileInfoWindow::kResolution, "Resolution:", "Resolution"},
    {FileInfoWindow::kVideoBitRate, "Bit Rate:", "Video bit rate"},
    {FileInfoWindow::kFrameRate, "Frame Rate:", "Frame rate"},
    {FileInfoWindow::kTotalFrames, "Total Frames:", "Total frames"},
};
constexpr BoxRow kAudioRows[] = {
    {FileInfoWindow::kAudioFormat, "Format:", "Audio format"},
    {FileInfoWindow::kAudioBitRate, "Bit Rate:", "Audio bit rate"},
    {FileInfoWindow::kSampleRate, "Sample Rate:", "Sample rate"},
    {FileInfoWindow::kChannels, "Channels:", "Channels"},
};

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

FileInfoWindow::FileInfoWindow(QWidget* parent)
    : QDialog(parent),
      name_(new QLabel(this)),
      duration_(new QLabel(this)),
      container_(new QLabel(this)),
      status_(new QLabel(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)) {
  setWindowTitle(QStringLiteral("File Information"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QFormLayout;
  name_->setTextFormat(Qt::PlainText);
  name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  duration_->setTextFormat(Qt::PlainText);
  top->addRow(QStringLiteral("File Name:"), name_);
  top->addRow(QStringLiteral("Duration:"), duration_);
  container_->setTextFormat(Qt::PlainText);
  top->addRow(QStringLiteral("Container:"), container_);
  layout->addLayout(top);

  // Each read-only line edit takes the tooltip colours so it reads as displayed text rather than
  // input, and is stored at its Box index so BoxAt finds it.
  auto add_group = [&](const QString& title, const BoxRow* rows, size_t count) {
    auto* group = new QGroupBox(title, this);
    auto* form = new QFormLayout(group);
    for (size_t i = 0; i < count; ++i) {
      auto* box = new QLineEdit(group);
      box->setReadOnly(true);
      box->setAccessibleName(QString::fromLatin1(rows[i].accessible));
      QPalette palette = box->palette();
      palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
      palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
      box->setPalette(palette);
      form->addRow(QString::fromLatin1(rows[i].label), box);
      boxes_[static_cast<size_t>(rows[i].box)] = box;
    }
    layout->addWidget(group);
  };
  add_group(QStringLiteral("Video"), kVideoRows, std::size(kVideoRows));
  add_group(QStringLiteral("Audio"), kAudioRows, std::size(kAudioRows));

  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  // Hidden until there is something to say: reading, an error, or a file with no streams.
  status_->hide();
  layout->addWidget(status_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  layout->addLayout(buttons);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  resize(420, 460);
}

FileInfoWindow::~FileInfoWindow() {
  JoinReader();
}

// The reader may wait for the main thread (its log lines are delivered there), so the
// wait keeps the main thread's calls running.
void FileInfoWindow::JoinReader() {
  // Nothing to wait for when no reader was started or it was already joined.
  if (!reader_.joinable()) return;
  // Polls reader_done_ in slices instead of blocking in join, so the main-thread work the reader
  // waits on can still run.
  WaitInSlices([this] { return reader_done_.load(); }, std::chrono::hours(1));
  reader_.join();
}

void FileInfoWindow::Clear() {
  name_->clear();
  duration_->clear();
  container_->clear();
  for (QLineEdit* box : boxes_) box->clear();
  status_->clear();
  status_->hide();
}

void FileInfoWindow::ShowFile(const QString& path) {
  JoinReader();
  Clear();
  // Each call gets a new number; a ShowTexts queued by an earlier file's reader may still be
  // pending after that thread was joined, and it carries an older number.
  const std::uint64_t generation = ++generation_;
  name_->setText(Text(jobs::ShortFileInfoName(path.toStdString())));
  name_->setToolTip(path);
  // When the probe libraries cannot be loaded, the failure is shown at once with the loader's last
  // error and no thread is started.
  if (!LibsLoaded(kProbeLibs) && !LoadLibs(kProbeLibs)) {
    jobs::TFileInfoTexts failed;
    failed.name = jobs::ShortFileInfoName(path.toStdString());
    failed.error = LastError();
    // Uses the current generation, so ShowTexts accepts it directly.
    ShowTexts(generation, failed);
    return;
  }
  status_->setText(QStringLiteral("Reading the file…"));
  status_->show();
  reading_ = true;
  // Reset before the thread starts, so JoinReader waits for this reader instead of seeing the
  // previous one's true.
  reader_done_ = false;
  // The path is captured as its own std::string, so the thread does not depend on the QString
  // passed in.
  reader_ = std::thread([this, generation, file = path.toStdString()] {
    const jobs::TFileInfoTexts texts = jobs::ReadFileInfo(file);
    // With this as the context object the lambda runs on the window's thread, and Qt drops it if
    // the window is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, generation, texts] { ShowTexts(generation, texts); }, Qt::QueuedConnection);
    // Set only after the result is posted, so a waiting JoinReader knows the thread has nothing
    // left but to return.
    reader_done_ = true;
  });
}

void FileInfoWindow::ShowTexts(std::uint64_t generation, const jobs::TFileInfoTexts& texts) {
  // A result for a file shown earlier is ignored, leaving reading_ and the screen to the current
  // file.
  if (generation != generation_) return;
  reading_ = false;
  // Clears the reading message along with the fields.
  Clear();
  name_->setText(Text(texts.name));
  // An error fills only the name and the status; every other field stays empty.
  if (!texts.error.empty()) {
    status_->setText(QStringLiteral("The file could not be read: ") + Text(texts.error));
    status_->show();
    emit Read();
    return;
  }
  duration_->setText(Text(texts.duration));
  container_->setText(Text(texts.container));
  // Pairs each box with its text so the loop below fills all nine in one pass.
  const std::pair<Box, const std::string*> values[] = {
      {kFormat, &texts.format},
      {kResolution, &texts.resolution},
      {kVideoBitRate, &texts.video_bit_rate},
      {kFrameRate, &texts.frame_rate},
      {kTotalFrames, &texts.total_frames},
      {kAudioFormat, &texts.audio_format},
      {kAudioBitRate, &texts.audio_bit_rate},
      {kSampleRate, &texts.sample_rate},
      {kChannels, &texts.channels},
  };
  for (const auto& [box, value] : values) BoxAt(box)->setText(Text(*value));
  // The fields are still filled; the note only adds that no stream was found.
  if (!texts.has_video && !texts.has_audio) {
    status_->setText(QStringLiteral("The file holds neither pictures nor sound."));
    status_->show();
  }
  emit Read();
}

}  // namespace kestrel::ui
