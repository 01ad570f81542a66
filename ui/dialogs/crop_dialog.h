// The crop dialog ("Crop"): plays a job's source in a small preview with the job's marks
// and effects and its saved crop outline, shows the kept area as a rectangle with
// handles over the picture, and mirrors its four margins in spin boxes in source pixels
// (kept even, as kestrel-cli --crop takes them). Ok writes the margins to the job record
// in source pixels and, as the tracker shows them, in preview pixels.
#pragma once

#include <QDialog>
#include <array>
#include <memory>
#include <string>

#include "jobs/crop_geometry.h"
#include "jobs/job_list.h"
#include "jobs/preview_renderer.h"
#include "ui/dialogs/preview_surface.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kestrel::ui {

class CropPreview;
class CropTracker;
class PreviewControls;
class PreviewPlayer;

class CropDialog : public QDialog {
  Q_OBJECT

 public:
  // Works on `row` (its record), which must outlive the dialog; `library_folder` as for
  // PreviewPlayer. The source starts playing at once.
  CropDialog(jobs::TJobRow& row, std::string library_folder = {}, QWidget* parent = nullptr);
  ~CropDialog() override;

  CropPreview* Preview() const { return preview_; }
  CropTracker* Tracker() const { return tracker_; }
  QSpinBox* Spin(jobs::TCropSide side) const { return spins_[static_cast<int>(side)]; }
  QPushButton* ResetButton() const { return reset_; }
  QPushButton* DefaultButton() const { return default_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* SourceLabel() const { return source_; }
  PreviewControls* Controls() const { return controls_; }
  PreviewSurface& Surface() { return surface_; }
  const jobs::TCropEditor& Editor() const { return editor_; }

  void accept() override;
  void done(int result) override;

 private:
  QWidget* BuildCropTab();
  void OpenSource();
  void PlaceArea(int video_width, int video_height);
  void SpinChanged(jobs::TCropSide side, int value);
  void TrackerDragged(const QRect& proposed, unsigned edges);
  void ResetCrop();
  void ShowEditor();

  jobs::TJobRow& row_;
  jobs::TCropEditor editor_;
  jobs::TPreviewRenderer renderer_{TRenderForm::RecordPreview};
  CropPreview* preview_;
  PreviewSurface surface_;
  std::unique_ptr<PreviewPlayer> player_;
  CropTracker* tracker_ = nullptr;
  PreviewControls* controls_ = nullptr;
  std::array<QSpinBox*, 4> spins_{};
  QLabel* source_ = nullptr;
  QComboBox* zoom_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* default_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool showing_ = false;  // the spin boxes are being set from the editor
};

}  // namespace kestrel::ui
