/*
 * Builds the progress window and turns the run's events into what it shows. ShowProgress and
 * JobEnded set the job's texts and bar and feed the run estimate, while ShowPicture only stores a
 * copy of the frame; a 100 ms timer, started by BeginRun, draws that stored frame and refreshes
 * the run bar and the time left. Pause and Resume update the estimate and emit their requests, and
 * Cancel, Escape and closing the window all go through AskToStop, which emits CancelRequested on
 * Yes. run_ended_ decides whether the window may close: it starts true, BeginRun clears it and
 * CloseAtRunEnd sets it again.
 */
#include "ui/windows/progress_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>

#include "jobs/confirmations.h"
#include "ui/common/dialog_service.h"
#include "ui/windows/fitted_picture.h"

namespace kestrel::ui {
namespace {

// Redraw period for the picture and the run texts; frames arriving faster than this only replace
// latest_, so each tick draws at most one frame.
constexpr int kRedrawMs = 100;
const QColor kPictureBackground(166, 202, 240);
// The file label's minimum width is taken from this size: 389 - 60 gives 329 pixels.
constexpr QSize kPictureSize(389, 210);

jobs::TRunEstimate::Clock::time_point Now() {
  return jobs::TRunEstimate::Clock::now();
}

}  // namespace

// Reads 3 bytes per pixel in blue, green, red order. Rows are copied one by one because stride may
// be larger than width * 3; with width 389, for example, 1167 bytes are copied from offset y *
// stride. Missing data or a size that is not positive gives a null image.
QImage ImageOfFrame(const TFramePicture& picture) {
  if (!picture.data || picture.width <= 0 || picture.height <= 0) return {};
  QImage image(picture.width, picture.height, QImage::Format_BGR888);
  const size_t row_bytes = static_cast<size_t>(picture.width) * 3;
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(image.scanLine(y), picture.data + static_cast<std::ptrdiff_t>(y) * picture.stride,
                row_bytes);
  return image;
}

ProgressWindow::ProgressWindow(QWidget* parent)
    : QDialog(parent),
      file_(new QLabel(this)),
      current_time_(new QLabel(this)),
      length_(new QLabel(this)),
      file_size_(new QLabel(this)),
      progress_(new QLabel(this)),
      time_left_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      run_bar_(new QProgressBar(this)),
      picture_(new FittedPicture(kPictureBackground, kPictureSize, this)),
      pause_(new QPushButton(QStringLiteral("&Pause"), this)),
      resume_(new QPushButton(QStringLiteral("&Resume"), this)),
      cancel_(new QPushButton(QStringLiteral("&Cancel"), this)),
      snapshot_(new QToolButton(this)),
      shut_down_(new QCheckBox(QStringLiteral("&Shut down computer after conversion"), this)),
      open_folder_(new QCheckBox(QStringLiteral("&Open the output folder after conversion"), this)),
      timer_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Progress"));
  // Not modal: the main window stays usable while the run goes on.
  setWindowModality(Qt::NonModal);
  auto* layout = new QVBoxLayout(this);
  auto* texts = new QFormLayout;
  texts->addRow(QStringLiteral("File:"), file_);
  texts->addRow(QStringLiteral("Current Time:"), current_time_);
  texts->addRow(QStringLiteral("Length:"), length_);
  texts->addRow(QStringLiteral("File Size:"), file_size_);
  texts->addRow(QStringLiteral("Progress:"), progress_);
  // Plain text, so a file name with markup-like characters shows as written.
  for (QLabel* label : {file_, current_time_, length_, file_size_, progress_, time_left_})
    label->setTextFormat(Qt::PlainText);
  file_->setMinimumWidth(kPictureSize.width() - 60);
  layout->addLayout(texts);
  layout->addWidget(picture_, 0, Qt::AlignHCenter);

  bar_->setRange(0, 100);
  bar_->setFormat(QStringLiteral("%p%"));
  bar_->setAccessibleName(QStringLiteral("Progress of the file"));
  layout->addWidget(bar_);
  auto* run_row = new QHBoxLayout;
  auto* run_label = new QLabel(QStringLiteral("All files:"), this);
  run_label->setBuddy(run_bar_);
  run_bar_->setRange(0, 100);
  run_bar_->setFormat(QStringLiteral("%p%"));
  run_bar_->setAccessibleName(QStringLiteral("Progress of all files"));
  run_row->addWidget(run_label);
  run_row->addWidget(run_bar_, 1);
  run_row->addWidget(time_left_);
  layout->addLayout(run_row);

  auto* buttons = new QHBoxLayout;
  snapshot_->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  snapshot_->setToolTip(QStringLiteral("Save snapshot picture"));
  snapshot_->setAccessibleName(QStringLiteral("Save snapshot picture"));
  // Hidden until SetSnapshotWriter hands over a writer.
  snapshot_->hide();
  buttons->addWidget(snapshot_);
  buttons->addStretch();
  // Not auto-default, so a focused button is not pressed by Enter.
  for (QPushButton* button : {pause_, resume_, cancel_}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  layout->addWidget(shut_down_);
  layout->addWidget(open_folder_);
  resize(450, 490);

  timer_->setInterval(kRedrawMs);
  connect(timer_, &QTimer::timeout, this, &ProgressWindow::Tick);
  connect(pause_, &QPushButton::clicked, this, &ProgressWindow::Pause);
  connect(resume_, &QPushButton::clicked, this, &ProgressWindow::Resume);
  connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::AskToStop);
  connect(snapshot_, &QToolButton::clicked, this, &ProgressWindow::SaveSnapshot);
  connect(shut_down_, &QCheckBox::toggled, this, &ProgressWindow::PostActionsChanged);
  connect(open_folder_, &QCheckBox::toggled, this, &ProgressWindow::PostActionsChanged);
  open_folder_->setChecked(true);
}

void ProgressWindow::SetSnapshotWriter(SnapshotWriter writer) {
  write_snapshot_ = std::move(writer);
  // An empty function hides the button again.
  snapshot_->setVisible(static_cast<bool>(write_snapshot_));
}

// Clearing run_ended_ makes closing, Escape and Cancel ask before stopping from here on.
void ProgressWindow::BeginRun(std::vector<std::int64_t> lengths_us) {
  run_ended_ = false;
  for (QLabel* label : {file_, current_time_, length_, file_size_, progress_}) label->clear();
  bar_->setValue(0);
  run_bar_->setValue(0);
  // Drops the last run's frame, so SaveSnapshot does nothing until a new picture arrives.
  latest_ = QImage();
  picture_dirty_ = false;
  picture_->SetPicture(QImage());
  picture_->update();
  pause_->setEnabled(true);
  resume_->setEnabled(false);
  estimate_.Begin(std::move(lengths_us), Now());
  ShowEstimate();
  // setChecked only emits toggled when the state changes, so the signal is emitted explicitly to
  // tell the owner in every case.
  open_folder_->setChecked(true);
  emit PostActionsChanged();
  timer_->start();
}

void ProgressWindow::ShowProgress(const TProgressInfo& info, const jobs::TProgressTexts& texts) {
  bar_->setValue(texts.percent);
  current_time_->setText(QString::fromStdString(texts.current_time));
  length_->setText(QString::fromStdString(texts.length));
  file_size_->setText(QString::fromStdString(texts.file_size));
  progress_->setText(QString::fromStdString(texts.progress));
  file_->setText(QString::fromStdString(texts.file));
  // The estimate gets the job's index and durations; texts.percent drives only the job bar.
  estimate_.Progress(info.TaskIndex, info.CurrentDuration, info.TotalDuration, Now());
  ShowEstimate();
}

void ProgressWindow::ShowPicture(const TFramePicture& picture) {
  QImage image = ImageOfFrame(picture);
  // A frame that cannot be read leaves the previous picture in place.
  if (image.isNull()) return;
  latest_ = std::move(image);
  picture_dirty_ = true;
}

void ProgressWindow::JobEnded(const TTerminateInfo& info) {
  // Only a finished job sets the bar to 100; any other ending leaves its last value.
  if (info.Finished) bar_->setValue(100);
  estimate_.TaskEnded(info.TaskIndex, Now());
  ShowEstimate();
}

void ProgressWindow::CloseAtRunEnd() {
  // Set first, so a later close or Escape goes through without the question.
  run_ended_ = true;
  timer_->stop();
  hide();
}

jobs::TPostActions ProgressWindow::PostActions() const {
  return {open_folder_->isChecked(), shut_down_->isChecked()};
}

// The estimate is refreshed even without a new frame, so the time left keeps moving while the run
// goes on.
void ProgressWindow::Tick() {
  if (picture_dirty_) {
    picture_dirty_ = false;
    picture_->SetPicture(latest_);
    picture_->update();
  }
  ShowEstimate();
}

void ProgressWindow::ShowEstimate() {
  run_bar_->setValue(estimate_.Percent());
  const QString text = QString::fromStdString(estimate_.RemainingText(Now()));
  // The same text is not set again on every tick.
  if (time_left_->text() != text) time_left_->setText(text);
}

void ProgressWindow::Pause() {
  pause_->setEnabled(false);
  resume_->setEnabled(true);
  estimate_.Pause(Now());
  emit PauseRequested();
}

void ProgressWindow::Resume() {
  pause_->setEnabled(true);
  resume_->setEnabled(false);
  estimate_.Resume(Now());
  emit ResumeRequested();
}

// Both pictures show the same frame: the one waiting to be drawn is drawn first.
void ProgressWindow::SaveSnapshot() {
  if (latest_.isNull() || !write_snapshot_) return;
  Tick();
  write_snapshot_(this, latest_, picture_->Rendered());
}

// Closing the window, Escape and Cancel all ask first; No leaves the run going.
bool ProgressWindow::AskToStop() {
  // After the run there is nothing to stop, and asking_ keeps a second question from opening while
  // the first is open.
  if (run_ended_ || asking_) return false;
  asking_ = true;
  const bool stop = AskBeforeLosing(this, QString::fromUtf8(jobs::kStopTitle),
                                    QString::fromUtf8(jobs::kStopQuestion));
  asking_ = false;
  if (!stop || run_ended_) return false;  // the run may have ended while the user read
  emit CancelRequested();
  return true;
}

// After the run the close is accepted and the timer stopped; before it, the close is always
// refused.
void ProgressWindow::closeEvent(QCloseEvent* event) {
  if (run_ended_) {
    timer_->stop();
    event->accept();
    return;
  }
  // The window goes with the end of the run, which the cancel brings.
  AskToStop();
  event->ignore();
}

// Escape comes here; before the run ends it never closes the window, whatever the answer.
void ProgressWindow::reject() {
  if (run_ended_) {
    QDialog::reject();
    return;
  }
  AskToStop();
}

}  // namespace kestrel::ui
