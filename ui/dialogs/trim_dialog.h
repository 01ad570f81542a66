// The trim dialog ("Trim"): plays a job's source with its marks, effects and crop
// outline; the user marks where the kept span starts and ends while it plays (buttons,
// or the keys [ and ]; the arrow keys step) or types the times, sees both marks on the
// position bar, and Ok stores the span in the job record and the row's "Trimmed Length"
// column.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "jobs/job_list.h"
#include "jobs/preview_renderer.h"
#include "jobs/trim_span.h"
#include "ui/dialogs/preview_surface.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrel {
class WidgetSurface;
}

namespace kestrel::ui {

class PreviewControls;
class PreviewPlayer;

class TrimDialog : public QDialog {
  Q_OBJECT

 public:
  // Works on `row`, which must outlive the dialog; `library_folder` as for PreviewPlayer.
  TrimDialog(jobs::TJobRow& row, std::string library_folder = {}, QWidget* parent = nullptr);
  ~TrimDialog() override;

  // The playing position marked as the start or the end (the two "Set ... to current position"
  // buttons).
  void MarkStart();
  void MarkEnd();

  QLineEdit* StartBox() const { return start_; }
  QLineEdit* EndBox() const { return end_; }
  QLineEdit* LengthBox() const { return length_; }
  QPushButton* SetStartButton() const { return set_start_; }
  QPushButton* SetEndButton() const { return set_end_; }
  QPushButton* ResetButton() const { return reset_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* RefusalLine() const { return refusal_; }
  QWidget* PreviewWidget() const;
  PreviewControls* Controls() const { return controls_; }
  PreviewPlayer& Player() { return *player_; }
  PreviewSurface& Surface() { return surface_; }
  const jobs::TTrimEditor& Editor() const { return editor_; }

  void accept() override;
  void done(int result) override;

 private:
  QWidget* BuildTrimTab();
  void AddKeys();
  void OpenSource();
  void ResetSpan();
  void ShowSpan();
  void TakeTypedTime(QLineEdit* box);

  jobs::TJobRow& row_;
  jobs::TTrimEditor editor_;
  jobs::TPreviewRenderer renderer_{TRenderForm::RecordPreview};
  WidgetSurface* widget_;
  PreviewSurface surface_;
  std::unique_ptr<PreviewPlayer> player_;
  bool opened_ = false;
  PreviewControls* controls_ = nullptr;
  QLabel* source_ = nullptr;
  QLineEdit* start_ = nullptr;
  QLineEdit* end_ = nullptr;
  QLineEdit* length_ = nullptr;
  QPushButton* set_start_ = nullptr;
  QPushButton* set_end_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* default_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLabel* refusal_ = nullptr;  // why the last typed time was not taken
};

}  // namespace kestrel::ui
