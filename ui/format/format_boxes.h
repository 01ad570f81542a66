// The "Video Options" and "Audio Options" groups: the ten setting boxes of a format panel
// model (jobs::TFormatPanel). The boxes only show the model and hand the user's actions
// to it: choosing an item, typing (filtered key by key), leaving a typed box. The main
// window's panel stores each change at once; a dialog's boxes only edit the model and
// store on the dialog's Ok. The model's messages are shown through the dialog service.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QWidget>
#include <array>

#include "jobs/format_panel.h"

namespace kestrel::ui {

enum class BoxStoring {
  kAtOnce,    // every accepted change is stored in the settings file
  kEditOnly,  // changes stay in the model
};

class FormatBoxes : public QWidget {
  Q_OBJECT

 public:
  FormatBoxes(jobs::TFormatPanel& panel, BoxStoring storing, QWidget* parent = nullptr);

  // Shows the model's state (after Load, Default or any change made to it directly).
  void Refresh();
  QComboBox* Box(jobs::TPanelBox box) const { return boxes_[static_cast<size_t>(box)]; }
  QGroupBox* VideoGroup() const { return video_; }
  QGroupBox* AudioGroup() const { return audio_; }

  // Shows messages of the model; false when one of them was an error.
  bool ShowMessages(const std::vector<jobs::TPanelMessage>& messages);

 signals:
  // A value of the model changed through these boxes (stored or not, by the mode).
  void Changed(jobs::TPanelBox box);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QComboBox* MakeBox(jobs::TPanelBox box, const QString& accessible_name);
  void ShowBox(jobs::TPanelBox box);
  void Chosen(jobs::TPanelBox box, int index);
  void Left(jobs::TPanelBox box);
  bool FilterKey(jobs::TPanelBox box, QKeyEvent* event);
  jobs::TPanelBox BoxOf(const QObject* object) const;

  jobs::TFormatPanel& panel_;
  BoxStoring storing_;
  QGroupBox* video_;
  QGroupBox* audio_;
  std::array<QComboBox*, jobs::kPanelBoxes.size()> boxes_{};
  bool leaving_ = false;  // a leave is being handled (its message box takes the focus)
};

}  // namespace kestrel::ui
