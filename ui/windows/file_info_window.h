// "File Information": the container and the first video and audio streams of a source file
// (jobs::TFileInfoTexts). The file is read on a worker thread when the window is shown for
// it, so a slow or damaged file never stops the program; every box is emptied first, and
// a file that cannot be read says why.
#pragma once

#include <QDialog>
#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "jobs/file_info.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrel::ui {

class FileInfoWindow : public QDialog {
  Q_OBJECT

 public:
  enum Box {
    kFormat,
    kResolution,
    kVideoBitRate,
    kFrameRate,
    kTotalFrames,
    kAudioFormat,
    kAudioBitRate,
    kSampleRate,
    kChannels,
    kBoxCount
  };

  explicit FileInfoWindow(QWidget* parent = nullptr);
  // Waits for a file still being read.
  ~FileInfoWindow() override;

  // Empties the window and starts reading `path`; Read() follows when it is shown. The
  // media libraries are loaded first when they are not.
  void ShowFile(const QString& path);
  bool Reading() const { return reading_; }

  QLabel* NameLabel() const { return name_; }
  QLabel* DurationLabel() const { return duration_; }
  QLabel* ContainerLabel() const { return container_; }
  QLabel* StatusLabel() const { return status_; }
  QLineEdit* BoxAt(Box box) const { return boxes_[static_cast<size_t>(box)]; }
  QPushButton* OkButton() const { return ok_; }

 signals:
  void Read();

 private:
  void Clear();
  void ShowTexts(std::uint64_t generation, const jobs::TFileInfoTexts& texts);
  void JoinReader();

  QLabel* name_;
  QLabel* duration_;
  QLabel* container_;
  QLabel* status_;
  std::array<QLineEdit*, kBoxCount> boxes_{};
  QPushButton* ok_;
  std::thread reader_;
  std::atomic<bool> reader_done_{true};
  std::uint64_t generation_ = 0;  // of the file shown last; results of others are dropped
  bool reading_ = false;
};

}  // namespace kestrel::ui
