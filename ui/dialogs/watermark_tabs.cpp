// The three tabs of the watermark dialog, "Add Text", "Add Image" and "Effect", and what
// their controls change in the dialog's values.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "effects/image_mark.h"
#include "jobs/typed_values.h"
#include "jobs/watermark_values.h"
#include "ui/common/dialog_service.h"
#include "ui/dialogs/value_spin_box.h"
#include "ui/dialogs/watermark_dialog.h"

namespace kestrel::ui {
namespace {

// The font sizes offered run from 7 to 70 inclusive, 64 items.
constexpr int kSmallestFontSize = 7;
constexpr int kLargestFontSize = 70;

// The colours offered for the text, as 0x00BBGGRR.
const struct {
  const char* name;
  std::uint32_t bgr;
} kColours[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

// The low byte is red, so the "Red" entry 0x0000FF gives QColor(255, 0, 0).
QColor FromBgr(std::uint32_t bgr) {
  return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

QIcon Swatch(std::uint32_t bgr) {
  // The border is drawn on the outermost pixels, 0 to 15 across and 0 to 11 down, of the 16 by 12
  // swatch.
  QPixmap pixmap(16, 12);
  pixmap.fill(FromBgr(bgr));
  QPainter painter(&pixmap);
  painter.setPen(Qt::darkGray);
  painter.drawRect(0, 0, 15, 11);
  return QIcon(pixmap);
}

// Read-only and out of the Tab order by default; AddSliderRow opens the position boxes for typing.
QLineEdit* MakeNumberBox(QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setReadOnly(true);
  box->setFocusPolicy(Qt::NoFocus);
  box->setMaximumWidth(48);
  return box;
}

// The first filter takes every picture type at once, and the others each take one.
QStringList ImageFilters() {
  return {QStringLiteral("Image files (*.bmp *.png *.jpg *.jpeg *.jpe)"),
          QStringLiteral("Bitmap files (*.bmp)"), QStringLiteral("PNG files (*.png)"),
          QStringLiteral("JPEG files (*.jpg *.jpeg *.jpe)")};
}

}  // namespace

// Each row takes two grid rows, the caption on `row` and the slider with its box on `row + 1`, so
// callers place rows at 0, 2, 4 and so on. A row gets a spin box when `spin` is set, otherwise a
// number box that is typable only when `unit` is "%".
void WatermarkDialog::AddSliderRow(QGridLayout* grid, int row, const QString& caption,
                                   std::int32_t TItemEffects::*field, int minimum, int maximum,
                                   bool spin, const QString& unit) {
  QWidget* parent = grid->parentWidget();
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setRange(minimum, maximum);
  // "Horizontal Position:" gives the accessible name "Horizontal Position".
  slider->setAccessibleName(QString(caption).remove(QLatin1Char(':')));
  auto* label = new QLabel(caption, parent);
  label->setBuddy(slider);
  grid->addWidget(label, row, 0, 1, 3);
  grid->addWidget(slider, row + 1, 0);
  // Only one of spin and shown is filled below, and the other stays null, which ShowValues and
  // SetValue test before use.
  SliderRow entry{field, slider, nullptr, nullptr};
  if (spin) {
    entry.spin = new ValueSpinBox(parent);
    entry.spin->setRange(minimum, maximum);
    entry.spin->setAccessibleName(slider->accessibleName());
    grid->addWidget(entry.spin, row + 1, 1);
    // Spin and slider both go through SetValue, which sets the other and publishes once.
    connect(entry.spin, &QSpinBox::valueChanged, this,
            [this, field](int value) { SetValue(field, value); });
  } else {
    entry.shown = MakeNumberBox(parent);
    grid->addWidget(entry.shown, row + 1, 1);
    if (unit == QStringLiteral("%")) {
      // Positions take a typed percentage; Return or leaving the box takes it.
      entry.shown->setReadOnly(false);
      entry.shown->setFocusPolicy(Qt::StrongFocus);
      entry.shown->setAccessibleName(slider->accessibleName() + QStringLiteral(" in percent"));
      // The row is looked up in sliders_ when the box is left, since `entry` is a local that is
      // only copied into sliders_ at the end of this method.
      connect(entry.shown, &QLineEdit::editingFinished, this, [this, field] {
        for (const SliderRow& typed : sliders_)
          if (typed.field == field) TakeTypedPercent(typed);
      });
    } else {
      // The alpha number cannot be typed, and the window colour makes its box look so.
      entry.shown->setBackgroundRole(QPalette::Window);
    }
  }
  if (!unit.isEmpty()) grid->addWidget(new QLabel(unit, parent), row + 1, 2);
  // A value typed into a position box also arrives here, through the slider set by
  // TakeTypedPercent.
  connect(slider, &QSlider::valueChanged, this,
          [this, field](int value) { SetValue(field, value); });
  sliders_.push_back(entry);
}

void WatermarkDialog::TakeTypedPercent(const SliderRow& row) {
  std::string error;
  const std::optional<int> percent =
      jobs::ParseTypedPercent(row.shown->text().toStdString(), error);
  // The refusal line is shown only when no percent came back, and is hidden again by the next
  // value taken.
  refusal_->setText(QString::fromStdString(error));
  refusal_->setVisible(!percent);
  if (percent) {
    // Setting the slider goes through SetValue, which also writes the number back into the box.
    row.slider->setValue(*percent);
  } else {
    // A refused entry is replaced by the value in force, so the box never shows a number the
    // preview does not use.
    row.shown->setText(QString::number(values_.*row.field));
  }
}

QWidget* WatermarkDialog::BuildTextTab() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  font_ = new QFontComboBox(page);
  size_ = new QComboBox(page);
  // Each item keeps its size as data, which ShowValues finds and the size handler reads back.
  for (int size = kSmallestFontSize; size <= kLargestFontSize; ++size)
    size_->addItem(QString::number(size), size);
  colour_ = new QComboBox(page);
  for (const auto& colour : kColours)
    colour_->addItem(Swatch(colour.bgr), QString::fromLatin1(colour.name), colour.bgr);
  const struct {
    QString caption;
    QWidget* box;
  } lists[] = {{QStringLiteral("&Font:"), font_},
               {QStringLiteral("Font &Size:"), size_},
               {QStringLiteral("Font &Color:"), colour_}};
  int row = 0;
  for (const auto& list : lists) {
    auto* label = new QLabel(list.caption, page);
    label->setBuddy(list.box);
    // The mnemonic and the trailing colon are dropped, so "Font &Size:" gives "Font Size".
    list.box->setAccessibleName(QString(list.caption).remove(QLatin1Char('&')).chopped(1));
    grid->addWidget(label, row, 0);
    grid->addWidget(list.box, row++, 1, 1, 2);
  }
  grid->addWidget(new QLabel(QStringLiteral("Font Style:"), page), row, 0);
  auto* styles = new QHBoxLayout;
  const char* const names[] = {"Bold", "Italic", "Underline", "StrikeOut"};
  // Check box i stands for style bit 1 << i, the pairing that ShowValues and ConnectTextControls
  // rely on.
  for (int i = 0; i < 4; ++i) {
    styles_[i] = new QCheckBox(QString::fromLatin1(names[i]), page);
    styles->addWidget(styles_[i]);
  }
  grid->addLayout(styles, row++, 1, 1, 2);
  text_ = new QLineEdit(page);
  text_->setMinimumSize(332, 86);
  text_->setAccessibleName(QStringLiteral("Text"));
  text_->setPlaceholderText(QStringLiteral("Text of the mark"));
  grid->addWidget(text_, row++, 0, 1, 3);
  auto* positions = new QGridLayout;
  // The two position rows sit in their own grid at rows 0 and 2, spanning all three columns of the
  // page.
  AddSliderRow(positions, 0, QStringLiteral("Horizontal Position:"), &TItemEffects::TextHoriz, 0,
               jobs::kPositionMax, false, QStringLiteral("%"));
  AddSliderRow(positions, 2, QStringLiteral("Vertical Position:"), &TItemEffects::TextVert, 0,
               jobs::kPositionMax, false, QStringLiteral("%"));
  grid->addLayout(positions, row++, 0, 1, 3);
  clear_text_ = new QPushButton(QStringLiteral("Clear Text"), page);
  grid->addWidget(clear_text_, row++, 0);
  grid->setRowStretch(row, 1);
  return page;
}

QWidget* WatermarkDialog::BuildImageTab() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  image_path_ = new QLineEdit(page);
  // The path changes only through Browse and Clear Image, so each path shown has been read as a
  // picture.
  image_path_->setReadOnly(true);
  image_path_->setAccessibleName(QStringLiteral("Image"));
  browse_ = new QPushButton(QStringLiteral("&Browse..."), page);
  grid->addWidget(new QLabel(QStringLiteral("Image:"), page), 0, 0);
  grid->addWidget(image_path_, 1, 0, 1, 2);
  grid->addWidget(browse_, 1, 2);
  auto* sliders = new QGridLayout;
  AddSliderRow(sliders, 0, QStringLiteral("Horizontal Position:"), &TItemEffects::ImageHoriz, 0,
               jobs::kPositionMax, false, QStringLiteral("%"));
  AddSliderRow(sliders, 2, QStringLiteral("Vertical Position:"), &TItemEffects::ImageVert, 0,
               jobs::kPositionMax, false, QStringLiteral("%"));
  // No unit gives alpha a read-only number box, not a typable one.
  AddSliderRow(sliders, 4, QStringLiteral("Transparency:"), &TItemEffects::ImageAlpha, 0,
               jobs::kAlphaMax, false, QString());
  grid->addLayout(sliders, 2, 0, 1, 3);
  style1_ = new QRadioButton(QStringLiteral("Transparent style 1"), page);
  style2_ = new QRadioButton(QStringLiteral("Transparent style 2"), page);
  // The group keeps the two buttons exclusive, so checking one unchecks the other and each handler
  // acts only on its "on" toggle.
  auto* group = new QButtonGroup(page);
  group->addButton(style1_);
  group->addButton(style2_);
  grid->addWidget(style1_, 3, 0, 1, 3);
  grid->addWidget(style2_, 4, 0, 1, 3);
  clear_image_ = new QPushButton(QStringLiteral("Clear Image"), page);
  grid->addWidget(clear_image_, 5, 0);
  grid->setRowStretch(6, 1);
  return page;
}

QWidget* WatermarkDialog::BuildEffectTab() {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);
  // The four effects get spin boxes and take their ranges from the jobs limits.
  AddSliderRow(grid, 0, QStringLiteral("Brightness:"), &TItemEffects::Brightness,
               jobs::kBrightnessMin, jobs::kBrightnessMax, true, QString());
  AddSliderRow(grid, 2, QStringLiteral("Contrast:"), &TItemEffects::Contrast, jobs::kContrastMin,
               jobs::kContrastMax, true, QString());
  AddSliderRow(grid, 4, QStringLiteral("Saturation:"), &TItemEffects::Saturation,
               jobs::kSaturationMin, jobs::kSaturationMax, true, QString());
  AddSliderRow(grid, 6, QStringLiteral("Exposure:"), &TItemEffects::Exposure, jobs::kExposureMin,
               jobs::kExposureMax, true, QString());
  process_text_ = new QCheckBox(QStringLiteral("Process  Added Text"), page);
  process_image_ = new QCheckBox(QStringLiteral("Process  Added Image"), page);
  reset_ = new QPushButton(QStringLiteral("Reset"), page);
  grid->addWidget(process_text_, 8, 0, 1, 3);
  grid->addWidget(process_image_, 9, 0, 1, 3);
  grid->addWidget(reset_, 10, 0, Qt::AlignLeft);
  grid->setRowStretch(11, 1);
  connect(process_text_, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_) return;
    values_.ProcessText = on;
    Publish();
  });
  connect(process_image_, &QCheckBox::toggled, this, [this](bool on) {
    if (showing_) return;
    values_.ProcessImage = on;
    Publish();
  });
  // ShowValues redraws every control under showing_, so the reset reaches the renderer through the
  // single Publish after it.
  connect(reset_, &QPushButton::clicked, this, [this] {
    jobs::ResetColorEffects(values_);
    ShowValues();
    Publish();
  });
  return page;
}

// Selects the mark's colour; a colour not offered is added as "Custom".
void WatermarkDialog::FillColourBox() {
  // A colour not offered, such as 0x123456, is added once as "Custom"; a later ShowValues finds
  // that item instead of adding another.
  int index = colour_->findData(values_.WaterFont.Color);
  if (index < 0) {
    colour_->addItem(Swatch(values_.WaterFont.Color), QStringLiteral("Custom"),
                     values_.WaterFont.Color);
    index = colour_->count() - 1;
  }
  colour_->setCurrentIndex(index);
}

void WatermarkDialog::ConnectTextControls() {
  // Emptying the text disables the text's position sliders, and typing enables them again.
  connect(text_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (showing_) return;
    values_.WaterText = text.toStdString();
    EnableMarkControls();
    Publish();
  });
  connect(font_, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
    if (showing_) return;
    values_.WaterFont.Name = font.family().toStdString();
    ShowTextFont();
    Publish();
  });
  connect(size_, &QComboBox::currentIndexChanged, this, [this] {
    if (showing_) return;
    // The size comes from the item's data, not from its caption.
    values_.WaterFont.Size = size_->currentData().toInt();
    ShowTextFont();
    Publish();
  });
  connect(colour_, &QComboBox::currentIndexChanged, this, [this] {
    if (showing_) return;
    values_.WaterFont.Color = colour_->currentData().toUInt();
    ShowTextFont();
    Publish();
  });
  for (int i = 0; i < 4; ++i) {
    // The bit for check box i, as in ShowValues.
    const auto bit = static_cast<std::uint8_t>(1 << i);
    connect(styles_[i], &QCheckBox::toggled, this, [this, bit](bool on) {
      if (showing_) return;
      // Only this check box's bit is set or cleared, and the other style bits stay as they were.
      values_.WaterFont.Style = on ? (values_.WaterFont.Style | bit)
                                   : (values_.WaterFont.Style & static_cast<std::uint8_t>(~bit));
      ShowTextFont();
      Publish();
    });
  }
  // After the record is cleared and the renderer's text position forgotten, the controls are
  // redrawn and the preview gets the values once.
  connect(clear_text_, &QPushButton::clicked, this, [this] {
    jobs::ClearTextMark(values_);
    renderer_.ForgetTextPosition();
    ShowValues();
    Publish();
  });
}

void WatermarkDialog::ConnectImageControls() {
  connect(browse_, &QPushButton::clicked, this, &WatermarkDialog::ChooseImage);
  connect(style1_, &QRadioButton::toggled, this, [this](bool on) {
    // The unchecked button's toggle is ignored, so one click stores the style only once.
    if (showing_ || !on) return;
    values_.TransparentStyle = 1;
    Publish();
  });
  connect(style2_, &QRadioButton::toggled, this, [this](bool on) {
    if (showing_ || !on) return;
    values_.TransparentStyle = 2;
    Publish();
  });
  // Besides the image's position, the renderer also releases its mark.
  connect(clear_image_, &QPushButton::clicked, this, [this] {
    jobs::ClearImageMark(values_);
    renderer_.ForgetImagePosition();
    renderer_.ReleaseMark();
    ShowValues();
    Publish();
  });
}

// A picture that cannot be read is refused here, with the reason, rather than leaving
// the preview and the conversion without a mark and without a word.
void WatermarkDialog::ChooseImage() {
  const QStringList chosen =
      Dialogs().ChooseFilesToOpen(this, QStringLiteral("Open"), ImageFilters());
  // A cancelled choice changes nothing; of several files only the first is used.
  if (chosen.isEmpty()) return;
  const std::string path = QFileInfo(chosen.front()).absoluteFilePath().toStdString();
  try {
    // The picture is loaded here only to test that it can be read; a TEffectsError leaves the path
    // and values_ unchanged.
    LoadMarkImage(path);
  } catch (const TEffectsError& e) {
    ShowMessage(this, QStringLiteral("Warning"), QString::fromStdString(e.what()),
                MessageIcon::kWarning);
    return;
  }
  values_.WaterImage = path;
  image_path_->setText(QString::fromStdString(path));
  image_path_->setToolTip(image_path_->text());
  EnableMarkControls();
  Publish();
}

}  // namespace kestrel::ui
