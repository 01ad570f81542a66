/*
 * Builds the trim dialog around a PreviewPlayer that plays the job's source into a PreviewSurface
 * over a WidgetSurface, through a renderer set to the record's effects. A TTrimEditor holds the
 * start and end. It gets its duration from FileOpened and is loaded from the record after a
 * successful open. The mark buttons and keys, typed times and reset then change it. Every change
 * goes through ShowSpan, which rewrites the three time boxes and the bar's span. Closing stops the
 * player and waits for its threads, and only accept stores the editor's result into the row.
 */
#include "ui/dialogs/trim_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "jobs/dialog_texts.h"
#include "jobs/typed_values.h"
#include "medialib/text_utils.h"
#include "ui/dialogs/edit_dialog_frame.h"
#include "ui/dialogs/position_bar.h"
#include "ui/dialogs/preview_controls.h"
#include "ui/dialogs/preview_player.h"
#include "ui/player/widget_surface.h"

namespace kestrel::ui {
namespace {

QLineEdit* TimeBox(const QString& name, QWidget* parent) {
  auto* box = new QLineEdit(QStringLiteral("00:00:00"), parent);
  // Room for the longest usual time, "00:00:00.000", and a little more.
  box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00.000")) + 12);
  box->setAccessibleName(name);
  return box;
}

QString TimeText(std::int64_t time_us) {
  return QString::fromStdString(FormatTime(time_us));
}

}  // namespace

// Member order matters: renderer_ comes before player_, and widget_ before surface_, which
// forwards to it, so each exists before the member that uses it is built.
TrimDialog::TrimDialog(jobs::TJobRow& row, std::string library_folder, QWidget* parent)
    : QDialog(parent),
      row_(row),
      widget_(new WidgetSurface(this)),
      surface_(*widget_),
      player_(std::make_unique<PreviewPlayer>(renderer_, std::move(library_folder))) {
  setWindowTitle(QStringLiteral("Trim"));
  renderer_.SetEffects(jobs::ItemEffectsOf(row_.Record));
  widget_->SetPlayer(&player_->Player());
  widget_->setMinimumSize(372, 260);
  widget_->setAccessibleName(QStringLiteral("Preview"));
  controls_ = new PreviewControls(*player_, PreviewControls::TimeStyle::kTime, this);
  source_ = new QLabel(this);

  const EditDialogButtons buttons =
      LayOutEditDialog(this, {QStringLiteral("Source Name:"), source_, widget_, true, controls_,
                              BuildTrimTab(), QStringLiteral("Trim")});
  default_ = buttons.default_button;
  ok_ = buttons.ok;
  cancel_ = buttons.cancel;

  connect(set_start_, &QPushButton::clicked, this, &TrimDialog::MarkStart);
  connect(set_end_, &QPushButton::clicked, this, &TrimDialog::MarkEnd);
  connect(reset_, &QPushButton::clicked, this, &TrimDialog::ResetSpan);
  connect(default_, &QPushButton::clicked, this, &TrimDialog::ResetSpan);
  // This is connected before OpenSource so the editor learns the duration from the FileOpened
  // emitted inside Open, before Load reads the record.
  connect(player_.get(), &PreviewPlayer::FileOpened, this,
          [this](qint64 duration_us) { editor_.Open(duration_us); });
  AddKeys();
  OpenSource();
  // The arrow keys step playback from the start: the preview holds the focus, not a box
  // whose text the arrows would move through.
  widget_->setFocusPolicy(Qt::StrongFocus);
  widget_->setFocus();
}

QWidget* TrimDialog::PreviewWidget() const {
  return widget_;
}

TrimDialog::~TrimDialog() {
  player_.reset();  // its threads use the renderer and the surface
}

QWidget* TrimDialog::BuildTrimTab() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  start_ = TimeBox(QStringLiteral("Start time"), page);
  end_ = TimeBox(QStringLiteral("End time"), page);
  length_ = TimeBox(QStringLiteral("Trim length"), page);
  // The length is derived from start and end, never typed, and keyboard focus skips it.
  length_->setReadOnly(true);
  length_->setFocusPolicy(Qt::NoFocus);
  // Shown, not typed into: its field has the dialog's own colour.
  QPalette shown_only = length_->palette();
  // Setting Base to the window colour makes the field look like a label while it keeps the box's
  // frame.
  shown_only.setColor(QPalette::Base, shown_only.color(QPalette::Window));
  length_->setPalette(shown_only);
  set_start_ = new QPushButton(QStringLiteral("Set &start to current position"), page);
  set_start_->setToolTip(QStringLiteral("Start at the playing position ( [ )"));
  set_start_->setAccessibleName(QStringLiteral("Set start time to current position"));
  set_end_ = new QPushButton(QStringLiteral("Set &end to current position"), page);
  set_end_->setToolTip(QStringLiteral("End at the playing position ( ] )"));
  set_end_->setAccessibleName(QStringLiteral("Set end time to current position"));
  const QString format = QStringLiteral("(H:MM:SS.mmm or seconds)");
  grid->addWidget(new QLabel(QStringLiteral("Set Start Time:"), page), 0, 0, 1, 2);
  grid->addWidget(start_, 1, 0);
  grid->addWidget(set_start_, 1, 1);
  grid->addWidget(new QLabel(format, page), 2, 0);
  grid->addWidget(new QLabel(QStringLiteral("Set End Time:"), page), 3, 0, 1, 2);
  grid->addWidget(end_, 4, 0);
  grid->addWidget(set_end_, 4, 1);
  grid->addWidget(new QLabel(format, page), 5, 0);
  grid->addWidget(new QLabel(QStringLiteral("Trim Length:"), page), 6, 0, 1, 2);
  grid->addWidget(length_, 7, 0);
  // editingFinished fires on Return and on losing focus. With no default button, Return only takes
  // the text.
  connect(start_, &QLineEdit::editingFinished, this, [this] { TakeTypedTime(start_); });
  connect(end_, &QLineEdit::editingFinished, this, [this] { TakeTypedTime(end_); });
  refusal_ = new QLabel(page);
  refusal_->setWordWrap(true);
  refusal_->setAccessibleName(QStringLiteral("Typed time refused"));
  refusal_->hide();
  grid->addWidget(refusal_, 8, 0, 1, 2);
  reset_ = new QPushButton(QStringLiteral("&Reset"), page);
  grid->addWidget(reset_, 9, 0);
  auto* keys = new QLabel(
      QStringLiteral("Keys: [ start, ] end, \u2190 \u2192 one second, with Shift ten"), page);
  keys->setWordWrap(true);
  grid->addWidget(keys, 10, 0, 1, 2);
  grid->setRowStretch(11, 1);
  return page;
}

void TrimDialog::AddKeys() {
  const struct {
    QKeySequence key;
    double seconds;  // 0: a mark
  } steps[] = {{QKeySequence(Qt::Key_Left), -1},
               {QKeySequence(Qt::Key_Right), 1},
               {QKeySequence(Qt::SHIFT | Qt::Key_Left), -10},
               {QKeySequence(Qt::SHIFT | Qt::Key_Right), 10}};
  for (const auto& step : steps) {
    const double seconds = step.seconds;
    connect(new QShortcut(step.key, this), &QShortcut::activated, this, [this, seconds] {
      // The step runs only after a successful open; Step also ignores a closed player.
      if (opened_) player_->Step(seconds);
    });
  }
  connect(new QShortcut(QKeySequence(Qt::Key_BracketLeft), this), &QShortcut::activated, this,
          &TrimDialog::MarkStart);
  connect(new QShortcut(QKeySequence(Qt::Key_BracketRight), this), &QShortcut::activated, this,
          &TrimDialog::MarkEnd);
}

void TrimDialog::OpenSource() {
  const std::string& path = row_.Record.SourceFile;
  source_->setText(QString::fromStdString(jobs::SourceLabelText(path)));
  source_->setToolTip(QString::fromStdString(path));
  opened_ = player_->Open(path, &surface_);
  // On failure the span controls are disabled and the editor is never loaded, so accept stores
  // nothing.
  if (!opened_) {
    controls_->DisablePlayback(player_->LastError());
    for (QPushButton* button : {set_start_, set_end_, reset_, default_}) button->setEnabled(false);
    return;
  }
  editor_.Load(row_.Record);
  ShowSpan();
}

void TrimDialog::MarkStart() {
  // The boxes and bar are redrawn only when SetStart returns true.
  if (opened_ && editor_.SetStart(player_->Position())) ShowSpan();
}

void TrimDialog::MarkEnd() {
  if (opened_ && editor_.SetEnd(player_->Position())) ShowSpan();
}

void TrimDialog::TakeTypedTime(QLineEdit* box) {
  if (!opened_) return;
  std::string error;
  const std::optional<std::int64_t> time =
      jobs::ParseTypedTime(box->text().toStdString(), editor_.Duration(), error);
  refusal_->setText(QString::fromStdString(error));
  refusal_->setVisible(!time);
  if (time) {
    if (box == start_) {
      editor_.TypeStart(*time);
    } else {
      editor_.TypeEnd(*time);
    }
  }
  ShowSpan();  // a refused text gives way to the time kept
}

void TrimDialog::ResetSpan() {
  editor_.Reset();
  ShowSpan();
}

void TrimDialog::ShowSpan() {
  start_->setText(TimeText(editor_.Start()));
  end_->setText(TimeText(editor_.End()));
  length_->setText(TimeText(editor_.ShownLength()));
  const std::int64_t duration = editor_.Duration();
  // Both marks map through the same time-to-bar function as the handle, so the ticks line up with
  // playback positions.
  controls_->Bar()->SetSpan(jobs::BarPosition(editor_.Start(), duration, PositionBar::kSteps),
                            jobs::BarPosition(editor_.End(), duration, PositionBar::kSteps));
}

void TrimDialog::accept() {
  // The player is stopped and waited for first, so no callback or picture arrives while the row is
  // written and the dialog closes.
  player_->Stop(true);
  if (opened_) {
    // An editor with no result leaves the row untouched.
    if (const std::optional<jobs::TTrimResult> result = editor_.Result())
      jobs::StoreTrim(*result, row_);
  }
  QDialog::accept();
}

void TrimDialog::done(int result) {
  // done also covers Cancel and closing the window, so playback stops on every way out.
  player_->Stop(true);
  QDialog::done(result);
}

}  // namespace kestrel::ui
