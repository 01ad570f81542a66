#include "ui/main/preview_pane.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

#include "jobs/snapshot_names.h"
#include "settings/settings_keys.h"
#include "ui/common/desktop_service.h"
#include "ui/common/dialog_service.h"
#include "ui/common/snapshot_writer.h"
#include "ui/player/widget_surface.h"

namespace kestrel::ui {
namespace {

// The display's size at the start; it gives way to the controls under it when the pane is
// short (a snapshot line), down to its smallest size, so the picture never covers them and
// the main window still fits 960 x 540 (a 1920 x 1080 screen at 200 %).
constexpr QSize kDisplaySize(243, 171);
constexpr QSize kDisplayMinimum(160, 90);
const QColor kDisplayColour(128, 128, 128);
constexpr std::uint8_t kSeekAnyFrame = 4;

QToolButton* MakeButton(const QString& hint, QStyle::StandardPixmap icon, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolTip(hint);
  button->setAccessibleName(hint);
  button->setAutoRaise(true);
  return button;
}

bool IsLeftButton(QEvent* event) {
  return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}

bool IsNavigationKey(QEvent* event) {
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      return !static_cast<QKeyEvent*>(event)->isAutoRepeat();
    default:
      return false;
  }
}

// The bar's value under a point of it, as the style lays the groove out.
int ValueAt(QSlider* bar, const QPoint& point) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  const QRect groove =
      bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, bar);
  const QRect handle =
      bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar);
  const int span = groove.width() - handle.width();
  return QStyle::sliderValueFromPosition(bar->minimum(), bar->maximum(),
                                         point.x() - groove.x() - handle.width() / 2, span);
}

}  // namespace

PreviewPane::PreviewPane(TMediaPlayer& player, settings::IniFile& settings,
                         std::string library_folder, QWidget* parent)
    : QWidget(parent),
      player_(player),
      settings_(settings),
      library_folder_(std::move(library_folder)) {
  BuildLayout();
  ConnectControls();
  ConnectPlayer();
  ReadStartSettings();
  ShowModel();
}

PreviewPane::~PreviewPane() {
  player_.SetOnFileOpen({});
  player_.SetOnPosition({});
  player_.SetOnState({});
  // The display goes with the pane: nothing may draw into it afterwards.
  player_.Stop(true);
  display_->SetPlayer(nullptr);
}

void PreviewPane::BuildLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);

  display_ = new WidgetSurface(this);
  display_->SetBackground(kDisplayColour);
  display_->setMinimumSize(kDisplayMinimum);
  display_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  display_->resize(kDisplaySize);
  display_->setAccessibleName(QStringLiteral("Preview"));
  display_->SetPlayer(&player_);
  layout->addWidget(display_, 1);

  position_ = new QSlider(Qt::Horizontal, this);
  position_->setTickPosition(QSlider::NoTicks);
  position_->setAccessibleName(QStringLiteral("Position"));
  position_->installEventFilter(this);
  layout->addWidget(position_);

  auto* row = new QHBoxLayout;
  row->setSpacing(2);
  play_ = MakeButton(QStringLiteral("play"), QStyle::SP_MediaPlay, this);
  pause_ = MakeButton(QStringLiteral("pause"), QStyle::SP_MediaPause, this);
  stop_ = MakeButton(QStringLiteral("stop"), QStyle::SP_MediaStop, this);
  snapshot_ = MakeButton(QStringLiteral("capture image"), QStyle::SP_DialogSaveButton, this);
  for (QToolButton* button : {play_, pause_, stop_, snapshot_}) row->addWidget(button);
  row->addStretch();
  time_ = new QLabel(this);
  time_->setAccessibleName(QStringLiteral("Playing position"));
  duration_ = new QLabel(this);
  duration_->setAccessibleName(QStringLiteral("Duration"));
  row->addWidget(time_);
  row->addWidget(new QLabel(QStringLiteral("/"), this));
  row->addWidget(duration_);
  layout->addLayout(row);

  auto* sound = new QHBoxLayout;
  mute_ = new QCheckBox(QStringLiteral("&Mute"), this);
  volume_ = new QSlider(Qt::Horizontal, this);
  volume_->setRange(0, kMaxAudioVolume);
  volume_->setAccessibleName(QStringLiteral("Volume"));
  volume_->installEventFilter(this);
  sound->addWidget(mute_);
  sound->addWidget(volume_, 1);
  layout->addLayout(sound);

  snapshot_line_ = new QLabel(this);
  snapshot_line_->setWordWrap(true);
  snapshot_line_->setTextFormat(Qt::RichText);
  snapshot_line_->setTextInteractionFlags(Qt::TextBrowserInteraction);
  snapshot_line_->setOpenExternalLinks(false);
  snapshot_line_->setAccessibleName(QStringLiteral("Last snapshot"));
  snapshot_line_->hide();
  layout->addWidget(snapshot_line_);
}

void PreviewPane::ConnectControls() {
  connect(play_, &QToolButton::clicked, this, &PreviewPane::Play);
  connect(pause_, &QToolButton::clicked, this, &PreviewPane::Pause);
  connect(stop_, &QToolButton::clicked, this, &PreviewPane::Stop);
  connect(snapshot_, &QToolButton::clicked, this, &PreviewPane::Snapshot);
  connect(snapshot_line_, &QLabel::linkActivated, this, &PreviewPane::OpenSnapshotFolder);
  // Runs only when the value really changes, which the start-up settings rely on.
  connect(volume_, &QSlider::valueChanged, this,
          [this](int value) { player_.SetAudioVolume(value); });
  connect(mute_, &QCheckBox::toggled, this, [this](bool checked) {
    player_.SetMute(checked);
    StoreSetting(settings::key::kMute, checked ? 1 : 0);
  });
}

void PreviewPane::ConnectPlayer() {
  player_.SetHook(false);  // shown as decoded
  player_.SetOnFileOpen([this](TCustomPlayer&, std::int64_t duration, int, int, int& width,
                               int& height) { OnFileOpen(duration, width, height); });
  player_.SetOnPosition([this](TCustomPlayer&, std::int64_t pts) { OnPosition(pts); });
  player_.SetOnState([this](TCustomPlayer&, TPlayState state) { OnState(state); });
}

// The controls take the stored values through their own change handlers: a stored volume
// of 0 (or none) leaves the player at its own full volume, which the bar then shows; a
// stored mute of 1 mutes it.
void PreviewPane::ReadStartSettings() {
  const int stored = settings::ReadPreviewVolume(settings_);
  volume_->setValue(stored > 0 ? stored : player_.AudioVolume());
  if (const std::optional<bool> muted = settings::ReadMute(settings_)) mute_->setChecked(*muted);
}

bool PreviewPane::EnsureLibraries() {
  if (player_.LibrariesLoaded() || player_.LoadLibraries(library_folder_)) return true;
  AddLog(QString::fromStdString(player_.LastErrMsg()));
  return false;
}

void PreviewPane::Play() {
  if (model_.State() == jobs::TPreviewState::kPaused) {
    player_.Resume();
    model_.Resumed();
    ShowModel();
    return;
  }
  if (!EnsureLibraries()) return;
  const std::string file = source_.current_file ? source_.current_file() : std::string();
  if (file.empty()) {
    play_requested_ = source_.add_files && source_.add_files();
    return;
  }
  Open(file);
}

void PreviewPane::PlayFile(const std::string& file) {
  if (!file.empty() && EnsureLibraries()) Open(file);
}

void PreviewPane::ShowFile(const std::string& file) {
  if (file.empty()) {
    Stop();
    return;
  }
  // The player's open serves the event loop while it waits: a selection that comes then
  // waits for it to finish instead of opening inside it.
  if (opening_) {
    if (file != file_) {
      QMetaObject::invokeMethod(
          this, [this, file] { ShowFile(file); }, Qt::QueuedConnection);
    }
    return;
  }
  if (file == file_ && player_.IsOpen()) return;
  if (!EnsureLibraries()) return;
  Open(file, true);
}

void PreviewPane::FilesAdded() {
  if (!play_requested_) return;
  play_requested_ = false;
  Play();
}

// The controls show the playing state even when the file cannot be opened (the display
// then stays empty); Stop brings them back.
void PreviewPane::Open(const std::string& file, bool paused) {
  file_ = file;
  model_.Opened();
  if (paused) model_.Paused();
  ShowModel();
  opening_ = true;
  const bool opened = player_.Open(file, display_, paused);
  opening_ = false;
  if (opened) return;
  AddLog(QString::fromStdString(file + ": " + player_.LastErrMsg()));
  // Asked to play, the pane says why it cannot; a row merely selected shows no picture.
  if (paused) return;
  ShowMessage(this, QStringLiteral("Play"),
              QString::fromStdString(jobs::PlayProblemText(file, player_.LastErrMsg())),
              MessageIcon::kWarning);
}

void PreviewPane::Pause() {
  if (!model_.Paused()) return;
  player_.Pause();
  ShowModel();
}

// Also closes a file that played to its end and waits paused at its start, so stopping
// the preview (before a conversion, a dialog, an emptied list) always lets the file go.
void PreviewPane::Stop() {
  if (!model_.Stopped() && !player_.IsOpen()) return;
  file_.clear();
  player_.Stop(true);
  ResetPositionBar();
  display_->Clear();
  ShowModel();
}

void PreviewPane::Snapshot() {
  const TBitmap& frame = player_.CurrentFrame();
  if (frame.Width <= 0 || frame.Height <= 0) return;
  const QImage full =
      QImage(frame.Bits.data(), frame.Width, frame.Height, frame.Stride, QImage::Format_BGR888)
          .copy();
  // The small picture is the frame at the display's size, its shape kept.
  const QImage small = full.scaled(display_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  const SnapshotResult result = SaveSnapshot(settings_, full, small, this);
  if (!result.written.isEmpty()) ShowSnapshotLine(result.written, result.folder);
}

void PreviewPane::ShowSnapshotLine(const QStringList& written, const QString& folder) {
  std::vector<std::string> paths;
  for (const QString& path : written) paths.push_back(path.toStdString());
  snapshot_folder_ = folder;
  snapshot_line_->setText(QString::fromStdString(jobs::SnapshotSavedText(paths)).toHtmlEscaped() +
                          QStringLiteral(" <a href=\"folder\">Open folder</a>"));
  snapshot_line_->setToolTip(written.join(QLatin1Char('\n')));
  snapshot_line_->show();
}

void PreviewPane::OpenSnapshotFolder() {
  if (Desktop().OpenFolder(snapshot_folder_)) return;
  const QString text = QStringLiteral("Could not open the snapshot folder ") + snapshot_folder_;
  snapshot_line_->setText(text.toHtmlEscaped());
  AddLog(text);
}

void PreviewPane::OnFileOpen(std::int64_t duration_us, int& screen_width, int& screen_height) {
  screen_width = display_->width();
  screen_height = display_->height();
  model_.FileOpened(duration_us);
  position_->setMaximum(std::max(1, position_->width()));
  position_->setValue(0);
  ShowModel();
}

// The bar follows playback while the user is not moving it.
void PreviewPane::OnPosition(std::int64_t position_us) {
  model_.PositionChanged(position_us);
  time_->setText(QString::fromStdString(model_.PositionText()));
  if (!seeking_ && !position_->isSliderDown())
    position_->setValue(model_.BarValue(position_->maximum()));
}

// At the end the pane stops, and the player waits paused on the first picture.
void PreviewPane::OnState(TPlayState state) {
  if (state != psEnd) return;
  ResetPositionBar();
  player_.Seek(0, kSeekAnyFrame, false);
  player_.Pause();
  model_.Stopped();
  ShowModel();
}

void PreviewPane::ShowModel() {
  const jobs::TPreviewControls& controls = model_.Controls();
  play_->setEnabled(controls.play);
  pause_->setEnabled(controls.pause);
  stop_->setEnabled(controls.stop);
  snapshot_->setEnabled(controls.snapshot);
  position_->setEnabled(controls.position);
  time_->setText(QString::fromStdString(model_.PositionText()));
  duration_->setText(QString::fromStdString(model_.DurationText()));
}

void PreviewPane::ResetPositionBar() {
  seeking_ = false;
  position_->setValue(0);
}

void PreviewPane::SeekToBar() {
  const std::int64_t target = model_.SeekTarget(position_->value(), position_->maximum());
  if (target >= 0) player_.Seek(target, 0, false);
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == position_) return PositionBarEvent(event);
  if (watched == volume_) return VolumeBarEvent(event);
  return QWidget::eventFilter(watched, event);
}

// The user moves the bar, and the release seeks; playback moves it only in between. A
// press beside the handle first puts the handle there, so a click seeks to the clicked
// place and a drag carries on from it.
bool PreviewPane::PositionBarEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (IsLeftButton(event) && position_->isEnabled()) {
        seeking_ = true;
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        position_->setValue(ValueAt(position_, at));
      }
      break;
    case QEvent::MouseButtonRelease:
      if (IsLeftButton(event) && seeking_) {
        seeking_ = false;
        // After the bar has taken the release, so a dragged handle has its final value.
        QMetaObject::invokeMethod(this, &PreviewPane::SeekToBar, Qt::QueuedConnection);
      }
      break;
    case QEvent::KeyRelease:
      if (IsNavigationKey(event)) SeekToBar();
      break;
    default:
      break;
  }
  return false;
}

bool PreviewPane::VolumeBarEvent(QEvent* event) {
  const bool released = (event->type() == QEvent::MouseButtonRelease && IsLeftButton(event)) ||
                        (event->type() == QEvent::KeyRelease && IsNavigationKey(event));
  if (released) StoreSetting(settings::key::kVolume, volume_->value());
  return false;
}

void PreviewPane::StoreSetting(std::string_view key, int value) {
  if (!settings_.WriteInteger(settings::kSettingsSection, key, value))
    AddLog(QString::fromStdString("Could not store " + std::string(key) + ": " +
                                  settings_.LastErrMsg()));
}

void PreviewPane::AddLog(const QString& line) {
  log_ << line;
  std::fprintf(stderr, "kestrel: %s\n", qPrintable(line));
}

}  // namespace kestrel::ui
