/*
 * Saves one snapshot in three stages. First the output folder is checked; then the settings choose
 * the files and jobs::FreeSnapshotPaths gives each one a free path; then each file is encoded in
 * memory and written only as a new file. The first failure at any stage is shown through the
 * program's error report and ends the save. Files already written stay on disk and are listed in
 * the result.
 */
#include "ui/common/snapshot_writer.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>

#include "app/exception_report.h"
#include "jobs/snapshot_names.h"
#include "settings/output_folder.h"
#include "settings/settings_keys.h"
#include "settings/snapshot_files.h"
#include "ui/common/dialog_service.h"

namespace kestrel::ui {
namespace {

// The picture encoded in the file's format; an empty array (and `error`) when it cannot be.
QByteArray Encode(const QImage& picture, settings::TSnapshotFormat format, int quality,
                  QString& error) {
  // Encoding into memory first means a failed encode never creates a file on disk.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const bool jpeg = format == settings::TSnapshotFormat::kJpeg;
  QImageWriter writer(&buffer, jpeg ? "jpg" : "bmp");
  // Only JPEG takes the quality from the settings.
  if (jpeg) writer.setQuality(quality);
  if (!writer.write(picture)) {
    error = writer.errorString();
    return {};
  }
  return bytes;
}

// Writes a new file, never over one that is there; a file that could not be written
// whole is removed. The reason when it fails.
QString WriteNewFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // NewOnly makes opening fail if the path already exists, so a file that appeared after the names
  // were chosen is never overwritten.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return file.errorString();
  // A short write counts as a failure just like a write error. flush pushes the bytes out so that
  // its errors show here.
  const bool written = file.write(bytes) == bytes.size() && file.flush();
  const QString reason = file.errorString();
  file.close();
  // Closing can still fail, so the file's error is checked again after close.
  if (written && file.error() == QFileDevice::NoError) return {};
  file.remove();
  // The reason taken before close is preferred. When it is empty, the failure came from close, so
  // close's message is used instead.
  return reason.isEmpty() ? file.errorString() : reason;
}

// Shown the way the program reports an error nobody expected: the application's title,
// the message with its full stop.
void ReportError(QWidget* parent, const QString& message) {
  // Going through MakeExceptionReport gives the same caption and text as other unexpected errors.
  // When the report says not to show anything, nothing is shown.
  const app::ExceptionReport report =
      app::MakeExceptionReport(app::ExceptionKind::kOther, message.toStdString(),
                               QGuiApplication::applicationDisplayName().toStdString());
  if (report.show) {
    Dialogs().ShowMessage(
        parent, {QString::fromStdString(report.caption), QString::fromStdString(report.text),
                 MessageIcon::kError, MessageButtons::kOk});
  }
}

}  // namespace

SnapshotResult SaveSnapshot(settings::IniFile& settings, const QImage& full, const QImage& small,
                            QWidget* parent) {
  SnapshotResult result;
  const settings::FolderCheck folder =
      settings::CheckOutputFolder(settings, settings::key::kSnapOutPutDir);
  // A warning, such as the default folder replacing one that could not be created, is shown but
  // does not stop the save.
  if (!folder.warning.empty())
    ShowMessage(parent, QStringLiteral("Warning"), QString::fromStdString(folder.warning),
                MessageIcon::kWarning);
  if (!folder.ok()) {
    result.error = QString::fromStdString(folder.error);
    ReportError(parent, result.error);
    return result;
  }
  result.folder = QString::fromStdString(folder.folder);

  const settings::SnapshotSettings snap = settings::ReadSnapshotSettings(settings);
  const int quality = settings::SnapshotJpegQuality(snap);
  const std::vector<settings::TSnapshotFile> files = settings::SnapshotFiles(snap);
  std::vector<std::string> names;
  for (const settings::TSnapshotFile& file : files) names.push_back(file.name);
  std::string naming_error;
  // All paths are chosen before anything is written, one per file and in the same order, so
  // paths[i] belongs to files[i].
  const std::vector<std::string> paths =
      jobs::FreeSnapshotPaths(folder.folder, names, naming_error);
  if (!naming_error.empty()) {
    result.error = QString::fromStdString(naming_error);
    ReportError(parent, result.error);
    return result;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const settings::TSnapshotFile& file = files[i];
    const QString path = QString::fromStdString(paths[i]);
    // Each file picks the full or the small picture on its own, so one picture may be written in
    // both formats.
    const QImage& picture = file.picture == settings::TSnapshotPicture::kFull ? full : small;
    QString reason;
    const QByteArray bytes = Encode(picture, file.format, quality, reason);
    // Writing is only tried after a successful encode, so an empty array is never written.
    if (reason.isEmpty()) reason = WriteNewFile(path, bytes);
    if (!reason.isEmpty()) {
      result.error = QStringLiteral("Cannot write the snapshot file %1: %2").arg(path, reason);
      ReportError(parent, result.error);
      return result;
    }
    // A path is added only after its file was written whole, so written matches the files left on
    // disk.
    result.written << path;
  }
  return result;
}

}  // namespace kestrel::ui
