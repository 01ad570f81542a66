/*
 * Builds the watermark dialog around a working copy of the job's effect values and keeps the
 * controls, that copy and the preview renderer in step. The constructor builds the three tabs and
 * the preview, fills every control from values_ with showing_ set so the fill is not taken as an
 * edit, then connects the controls and opens the source. Each change reaches values_ through
 * SetValue or a tab handler, and Publish then hands the whole copy to the renderer and repaints a
 * paused picture. Ok stops the player before storing the values and the renderer's positions into
 * the record, and closing in any way stops it and releases the mark.
 */
#include "ui/dialogs/watermark_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "jobs/dialog_texts.h"
#include "jobs/watermark_values.h"
#include "ui/dialogs/edit_dialog_frame.h"
#include "ui/dialogs/preview_controls.h"
#include "ui/dialogs/preview_player.h"
#include "ui/player/widget_surface.h"

namespace kestrel::ui {
namespace {

// Decoded pictures kept for painting a paused preview again: the one on show is at most
// the picture queue's length behind the newest.
constexpr int kKeptOriginals = 4;

}  // namespace

// Members are initialised in declaration order, so renderer_ and widget_ exist before surface_
// wraps the widget and player_ is given the renderer.
WatermarkDialog::WatermarkDialog(jobs::TJobRow& row, std::string library_folder, QWidget* parent)
    : QDialog(parent),
      row_(row),
      values_(jobs::WatermarkValuesOf(row.Record)),
      widget_(new WidgetSurface(this)),
      surface_(*widget_),
      player_(std::make_unique<PreviewPlayer>(renderer_, std::move(library_folder))) {
  setWindowTitle(QString::fromStdString(jobs::WatermarkCaption(row_.Record.SourceFile)));
  // Keeping decoded pictures is what lets PaintPausedAgain render a paused picture again with new
  // values.
  renderer_.KeepOriginals(kKeptOriginals);
  // The renderer gets the record's values before the source opens, so the first picture painted
  // already carries them.
  renderer_.SetEffects(values_);

  tabs_ = new QTabWidget(this);
  tabs_->addTab(BuildTextTab(), QStringLiteral("Add Text"));
  tabs_->addTab(BuildImageTab(), QStringLiteral("Add Image"));
  tabs_->addTab(BuildEffectTab(), QStringLiteral("Effect"));

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  refusal_ = new QLabel(this);
  refusal_->setWordWrap(true);
  refusal_->setAccessibleName(QStringLiteral("Typed value refused"));
  refusal_->hide();
  auto* left = new QVBoxLayout;
  left->addWidget(tabs_, 1);
  left->addWidget(refusal_);

  auto* top = new QHBoxLayout;
  top->addLayout(left);
  top->addWidget(BuildPreviewGroup(), 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  resize(786, 440);

  // The slider and spin handlers connected while the tabs were built are held off by showing_, and
  // the text and image handlers are connected only after this, so filling the controls changes
  // nothing in values_.
  ShowValues();
  ConnectTextControls();
  ConnectImageControls();
  connect(ok_, &QPushButton::clicked, this, &WatermarkDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &WatermarkDialog::reject);
  KeepReturnInFields(this);
  // Opened last, because a failure is reported through controls_, which BuildPreviewGroup creates.
  OpenSource();
}

WatermarkDialog::~WatermarkDialog() {
  player_.reset();  // its threads use the renderer and the surface
}

QWidget* WatermarkDialog::BuildPreviewGroup() {
  auto* group = new QGroupBox(QStringLiteral("Source Preview"), this);
  // widget_ was created with the dialog as its parent and is moved into the group box here.
  widget_->setParent(group);
  widget_->SetPlayer(&player_->Player());
  widget_->setMinimumSize(364, 236);
  // Without focus the preview is skipped by Tab, which moves only between the editing controls.
  widget_->setFocusPolicy(Qt::NoFocus);
  controls_ = new PreviewControls(*player_, PreviewControls::TimeStyle::kTime, group);
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(widget_, 1);
  layout->addWidget(controls_);
  return group;
}

void WatermarkDialog::OpenSource() {
  // On failure only playback is disabled with the player's error, and the values can still be
  // edited and stored.
  if (!player_->Open(row_.Record.SourceFile, &surface_))
    controls_->DisablePlayback(player_->LastError());
}

// Linear search of sliders_ by member pointer; a field with no row gives nullptr.
QSlider* WatermarkDialog::Slider(std::int32_t TItemEffects::*field) const {
  for (const SliderRow& row : sliders_)
    if (row.field == field) return row.slider;
  return nullptr;
}

// Gives nullptr for the effects' rows too, whose number is shown in a spin box instead.
QLineEdit* WatermarkDialog::NumberBox(std::int32_t TItemEffects::*field) const {
  for (const SliderRow& row : sliders_)
    if (row.field == field) return row.shown;
  return nullptr;
}

// Gives nullptr for the position and alpha rows, which have no spin box.
QSpinBox* WatermarkDialog::EffectSpin(std::int32_t TItemEffects::*field) const {
  for (const SliderRow& row : sliders_)
    if (row.field == field) return row.spin;
  return nullptr;
}

// style_bit must be a single bit: 4 gives styles_[2], and a combined value such as 3 or 0 gives
// nullptr.
QCheckBox* WatermarkDialog::StyleBox(int style_bit) const {
  for (int i = 0; i < 4; ++i)
    if ((1 << i) == style_bit) return styles_[i];
  return nullptr;
}

// Every control from values_, without treating it as the user's change.
void WatermarkDialog::ShowValues() {
  // While set, every handler returns at once, so each setValue, setText and setChecked below is
  // not taken back into values_.
  showing_ = true;
  for (const SliderRow& row : sliders_) {
    row.slider->setValue(values_.*row.field);
    if (row.spin) row.spin->setValue(values_.*row.field);
    if (row.shown) row.shown->setText(QString::number(values_.*row.field));
  }
  text_->setText(QString::fromStdString(values_.WaterText));
  font_->setCurrentFont(QFont(QString::fromStdString(values_.WaterFont.Name)));
  const int size_index = size_->findData(values_.WaterFont.Size);
  // A size outside the offered 7 to 70 is added at the end and selected, for example 72 becomes a
  // new item "72".
  if (size_index >= 0) {
    size_->setCurrentIndex(size_index);
  } else {
    size_->addItem(QString::number(values_.WaterFont.Size), values_.WaterFont.Size);
    size_->setCurrentIndex(size_->count() - 1);
  }
  FillColourBox();
  for (int i = 0; i < 4; ++i) styles_[i]->setChecked((values_.WaterFont.Style & (1 << i)) != 0);
  image_path_->setText(QString::fromStdString(values_.WaterImage));
  image_path_->setToolTip(image_path_->text());
  // Only 1 checks the first radio button; any other stored value shows as the second.
  style1_->setChecked(values_.TransparentStyle == 1);
  style2_->setChecked(values_.TransparentStyle != 1);
  process_text_->setChecked(values_.ProcessText);
  process_image_->setChecked(values_.ProcessImage);
  // ShowTextFont and EnableMarkControls only style and enable controls, so they need no guard.
  showing_ = false;
  ShowTextFont();
  EnableMarkControls();
}

// The text box shows the text in the mark's face, size, colour and style.
void WatermarkDialog::ShowTextFont() {
  const TWaterFont& wf = values_.WaterFont;
  QFont font(QString::fromStdString(wf.Name));
  // A size of 0 or below would not make a usable point size, so at least 1 is used.
  font.setPointSize(std::max(wf.Size, 1));
  font.setBold((wf.Style & fsBold) != 0);
  font.setItalic((wf.Style & fsItalic) != 0);
  font.setUnderline((wf.Style & fsUnderline) != 0);
  font.setStrikeOut((wf.Style & fsStrikeOut) != 0);
  text_->setFont(font);
  // Color is stored as 0x00BBGGRR, so 0x0000FF gives red 255, green 0 and blue 0.
  const QColor colour(wf.Color & 0xff, (wf.Color >> 8) & 0xff, (wf.Color >> 16) & 0xff);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Text, colour);
  // A light text is shown on a dark ground, or it could not be read.
  if (colour.lightness() > 160) palette.setColor(QPalette::Base, QColor(72, 72, 72));
  text_->setPalette(palette);
}

// Position sliders of a mark that is not there do nothing, so they are disabled.
void WatermarkDialog::EnableMarkControls() {
  const bool text = !values_.WaterText.empty();
  const bool image = !values_.WaterImage.empty();
  Slider(&TItemEffects::TextHoriz)->setEnabled(text);
  Slider(&TItemEffects::TextVert)->setEnabled(text);
  Slider(&TItemEffects::ImageHoriz)->setEnabled(image);
  Slider(&TItemEffects::ImageVert)->setEnabled(image);
  Slider(&TItemEffects::ImageAlpha)->setEnabled(image);
}

void WatermarkDialog::SetValue(std::int32_t TItemEffects::*field, int value) {
  // The unchanged-value test also ends the echo: a spin box at 30 sets values_ to 30, and the
  // slider set to 30 below calls back here while showing_ holds.
  if (showing_ || values_.*field == value) return;
  values_.*field = value;
  showing_ = true;
  for (const SliderRow& row : sliders_) {
    if (row.field != field) continue;
    row.slider->setValue(value);
    if (row.spin) row.spin->setValue(value);
    if (row.shown) row.shown->setText(QString::number(value));
  }
  showing_ = false;
  // Each change is published once, after every control of the field shows the new value.
  Publish();
}

// The preview paints the next picture with the new values; a paused one at once.
void WatermarkDialog::Publish() {
  renderer_.SetEffects(values_);
  // A playing preview picks the values up with its next picture, so only a paused one is painted
  // here.
  if (player_->IsOpen() && player_->Paused()) PaintPausedAgain();
}

void WatermarkDialog::PaintPausedAgain() {
  const SurfaceFrame shown = surface_.Last();
  // Nothing has been shown yet, or the renderer no longer keeps the picture's original, and the
  // paused picture stays as it is.
  if (!shown.Picture) return;
  const std::shared_ptr<const TBgrImage> painted = renderer_.RenderAgain(shown.PTS);
  if (!painted) return;
  auto bitmap = std::make_shared<TBitmap>();
  bitmap->Width = painted->width;
  bitmap->Height = painted->height;
  // Three bytes a pixel with no row padding.
  bitmap->Stride = 3 * painted->width;
  bitmap->Bits = painted->bytes;
  surface_.Replace(shown.PTS, std::move(bitmap));
}

void WatermarkDialog::accept() {
  // The positions stored are those of the last picture painted: nothing paints after this.
  player_->SetHook(false);
  player_->Stop(true);
  // QDialog::accept then calls done, which stops the player again and releases the mark.
  jobs::StoreWatermark(values_, renderer_.Positions(), row_.Record);
  QDialog::accept();
}

void WatermarkDialog::done(int result) {
  // Reached by Ok, Cancel and closing the window alike, since QDialog's accept and reject both end
  // here.
  player_->SetHook(false);
  player_->Stop(true);
  renderer_.ReleaseMark();
  QDialog::done(result);
}

}  // namespace kestrel::ui
