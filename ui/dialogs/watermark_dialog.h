// The watermark and effects dialog ("Watermark"): a job's text mark, image mark and
// colour effects, edited while the source plays in a preview painted with the dialog's
// current values by the renderer the conversion uses. Ok writes every value into the job
// record, with the mark positions in source pixels of the last picture painted.
//
// The preview paints on the player's video thread from a snapshot of the values that the
// dialog replaces as a whole on every change; a paused preview is painted again at once.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "jobs/job_list.h"
#include "jobs/preview_renderer.h"
#include "ui/dialogs/preview_surface.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QGridLayout;

namespace kestrel {
class WidgetSurface;
}

namespace kestrel::ui {

class PreviewControls;
class PreviewPlayer;

class WatermarkDialog : public QDialog {
  Q_OBJECT

 public:
  // Works on `row`, which must outlive the dialog; `library_folder` as for PreviewPlayer.
  WatermarkDialog(jobs::TJobRow& row, std::string library_folder = {}, QWidget* parent = nullptr);
  ~WatermarkDialog() override;

  // The values the preview paints with (what Ok stores, positions aside).
  const TItemEffects& Values() const { return values_; }
  // The slider of a value (TextHoriz, ..., Exposure), and the spin box of an effect.
  QSlider* Slider(std::int32_t TItemEffects::*field) const;
  QSpinBox* EffectSpin(std::int32_t TItemEffects::*field) const;

  QTabWidget* Tabs() const { return tabs_; }
  QLineEdit* TextBox() const { return text_; }
  QFontComboBox* FontBox() const { return font_; }
  QComboBox* SizeBox() const { return size_; }
  QComboBox* ColourBox() const { return colour_; }
  QCheckBox* StyleBox(int style_bit) const;
  QLineEdit* ImagePathBox() const { return image_path_; }
  QPushButton* BrowseButton() const { return browse_; }
  QPushButton* ClearTextButton() const { return clear_text_; }
  QPushButton* ClearImageButton() const { return clear_image_; }
  QRadioButton* StyleRadio(int style) const { return style == 1 ? style1_ : style2_; }
  QCheckBox* ProcessTextBox() const { return process_text_; }
  QCheckBox* ProcessImageBox() const { return process_image_; }
  QPushButton* ResetButton() const { return reset_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  PreviewControls* Controls() const { return controls_; }
  PreviewPlayer& Player() { return *player_; }
  PreviewSurface& Surface() { return surface_; }
  // The number box beside a position slider (typed percentages) or alpha's (read-only).
  QLineEdit* NumberBox(std::int32_t TItemEffects::*field) const;
  QLabel* RefusalLine() const { return refusal_; }

  void accept() override;
  void done(int result) override;

 private:
  struct SliderRow {
    std::int32_t TItemEffects::*field;
    QSlider* slider;
    QSpinBox* spin;    // the effects' spin boxes
    QLineEdit* shown;  // the positions' typed percentages, alpha's read-only number
  };

  // watermark_tabs.cpp
  QWidget* BuildTextTab();
  QWidget* BuildImageTab();
  QWidget* BuildEffectTab();
  void AddSliderRow(QGridLayout* grid, int row, const QString& caption,
                    std::int32_t TItemEffects::*field, int minimum, int maximum, bool spin,
                    const QString& unit);
  void FillColourBox();
  void ConnectTextControls();
  void ConnectImageControls();
  void ChooseImage();
  void TakeTypedPercent(const SliderRow& row);

  // watermark_dialog.cpp
  QWidget* BuildPreviewGroup();
  void OpenSource();
  void ShowValues();
  void ShowTextFont();
  void EnableMarkControls();
  void SetValue(std::int32_t TItemEffects::*field, int value);
  void Publish();
  void PaintPausedAgain();

  jobs::TJobRow& row_;
  TItemEffects values_;
  jobs::TPreviewRenderer renderer_{TRenderForm::WatermarkPreview};
  WidgetSurface* widget_;
  PreviewSurface surface_;
  std::unique_ptr<PreviewPlayer> player_;
  bool showing_ = false;  // controls are being set from values_
  std::vector<SliderRow> sliders_;

  QTabWidget* tabs_ = nullptr;
  PreviewControls* controls_ = nullptr;
  QFontComboBox* font_ = nullptr;
  QComboBox* size_ = nullptr;
  QComboBox* colour_ = nullptr;
  QCheckBox* styles_[4] = {};
  QLineEdit* text_ = nullptr;
  QPushButton* clear_text_ = nullptr;
  QLineEdit* image_path_ = nullptr;
  QPushButton* browse_ = nullptr;
  QRadioButton* style1_ = nullptr;
  QRadioButton* style2_ = nullptr;
  QPushButton* clear_image_ = nullptr;
  QCheckBox* process_text_ = nullptr;
  QCheckBox* process_image_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLabel* refusal_ = nullptr;  // why the last typed value was not taken
};

}  // namespace kestrel::ui
