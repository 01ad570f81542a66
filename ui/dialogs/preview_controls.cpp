/*
 * Builds a playback row of play and pause buttons, the position bar, time labels and a hidden
 * message line, and wires it both ways to a PreviewPlayer. The player's FileOpened,
 * PositionChanged, StateChanged and Ended signals update the labels, button states and bar. The
 * buttons and the bar's SeekRequested call Play, Pause and SeekTo. Times are shown as clocks or
 * formatted times according to the TimeStyle fixed at construction. The bar stays hidden until a
 * file with a positive duration opens, and DisablePlayback hides it again.
 */
#include "ui/dialogs/preview_controls.h"

#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <cmath>

#include "jobs/trim_span.h"
#include "medialib/text_utils.h"
#include "player/player_types.h"
#include "ui/dialogs/position_bar.h"
#include "ui/dialogs/preview_player.h"

namespace kestrel::ui {
namespace {

QToolButton* FlatButton(QStyle::StandardPixmap icon, const QString& hint, const QString& name,
                        QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolTip(hint);
  button->setAccessibleName(name);
  button->setAutoRaise(true);
  return button;
}

std::int64_t WholeSeconds(qint64 time_us) {
  // Rounds microseconds to the nearest whole second: 2,499,999 gives 2 and 2,500,000 gives 3.
  return std::llround(static_cast<double>(time_us) / 1000000.0);
}

}  // namespace

PreviewControls::PreviewControls(PreviewPlayer& player, TimeStyle style, QWidget* parent)
    : QWidget(parent),
      player_(player),
      style_(style),
      play_(FlatButton(QStyle::SP_MediaPlay, QStringLiteral("play"), QStringLiteral("Play"), this)),
      pause_(FlatButton(QStyle::SP_MediaPause, QStringLiteral("pause"), QStringLiteral("Pause"),
                        this)),
      bar_(new PositionBar(this)),
      time_(new QLabel(this)),
      length_(new QLabel(this)),
      message_(new QLabel(this)) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(bar_, 0, 0, 1, 6);
  grid->addWidget(play_, 1, 0);
  grid->addWidget(pause_, 1, 1);
  // In the clock style, captions sit in columns 2 and 4 beside their values. Otherwise each label
  // spans two columns and carries its own caption text.
  if (style_ == TimeStyle::kClock) {
    grid->addWidget(new QLabel(QStringLiteral("Time:"), this), 1, 2);
    grid->addWidget(time_, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Length:"), this), 1, 4);
    grid->addWidget(length_, 1, 5);
  } else {
    grid->addWidget(time_, 1, 2, 1, 2);
    grid->addWidget(length_, 1, 4, 1, 2);
  }
  grid->addWidget(message_, 2, 0, 1, 6);
  message_->setWordWrap(true);
  message_->setVisible(false);
  grid->setColumnStretch(3, 1);
  grid->setColumnStretch(5, 1);
  time_->setText(style_ == TimeStyle::kClock ? QString() : QStringLiteral("Play Time"));
  length_->setText(style_ == TimeStyle::kClock ? QString() : QStringLiteral("Length"));
  // Nothing is playable until a file opens. FileOpened later enables pause, leaves play off and
  // shows the bar.
  play_->setEnabled(false);
  bar_->setVisible(false);

  connect(play_, &QToolButton::clicked, this, [this] {
    player_.Play();
    // The buttons change at once rather than waiting for the player's own StateChanged.
    ShowState(psResume);
  });
  connect(pause_, &QToolButton::clicked, this, [this] {
    player_.Pause();
    ShowState(psPause);
  });
  connect(bar_, &PositionBar::SeekRequested, this, &PreviewControls::Seek);
  connect(&player_, &PreviewPlayer::FileOpened, this,
          [this](qint64 duration_us) { FileOpened(duration_us); });
  connect(&player_, &PreviewPlayer::PositionChanged, this, &PreviewControls::ShowPosition);
  connect(&player_, &PreviewPlayer::StateChanged, this, &PreviewControls::ShowState);
  // After the end the player rests at the start, so the handle goes back to 0.
  connect(&player_, &PreviewPlayer::Ended, this, [this] { bar_->Follow(0); });
}

void PreviewControls::DisablePlayback(const QString& reason) {
  play_->setEnabled(false);
  pause_->setEnabled(false);
  bar_->setVisible(false);
  message_->setText(QStringLiteral("The file cannot be played: ") + reason);
  message_->setVisible(true);
}

void PreviewControls::FileOpened(qint64 duration_us) {
  if (style_ == TimeStyle::kClock) {
    length_->setText(QString::fromStdString(FormatClock(WholeSeconds(duration_us))));
  } else {
    length_->setText(QStringLiteral("Duration:    ") +
                     QString::fromStdString(FormatTime(std::max<qint64>(duration_us, 0))));
  }
  time_->setText(QStringLiteral("0.0"));
  // A duration of zero or less is unknown, so there is no bar, since positions could not be mapped
  // to times.
  bar_->setVisible(duration_us > 0);
  bar_->Follow(0);
  play_->setEnabled(false);
  pause_->setEnabled(true);
}

void PreviewControls::ShowPosition(qint64 position_us) {
  if (style_ == TimeStyle::kClock) {
    time_->setText(QString::fromStdString(FormatClock(WholeSeconds(position_us))));
  } else {
    time_->setText(QStringLiteral("Time:    ") +
                   QString::fromStdString(FormatTime(std::max<qint64>(position_us, 0))));
  }
  // The handle follows through the same time-to-bar mapping over player_.Duration() that
  // TrimDialog uses for its span.
  bar_->Follow(jobs::BarPosition(position_us, player_.Duration(), PositionBar::kSteps));
}

void PreviewControls::ShowState(int state) {
  switch (state) {
    case psPause:
    case psEnd:
      play_->setEnabled(true);
      pause_->setEnabled(false);
      break;
    case psPlay:
    case psResume:
      play_->setEnabled(false);
      pause_->setEnabled(true);
      break;
    default:
      break;
  }
}

void PreviewControls::Seek(int bar_position) {
  player_.SeekTo(jobs::BarTime(bar_position, PositionBar::kSteps, player_.Duration()));
}

}  // namespace kestrel::ui
