// Saving a snapshot: a full-size and a small picture written as BMP and JPEG files into
// the snapshot folder, as the settings file's switches choose, under names no earlier
// snapshot holds (jobs/snapshot_names.h). Used by
// the preview pane and the progress window.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include "settings/ini_file.h"

class QWidget;

namespace kestrel::ui {

struct SnapshotResult {
  QString folder;       // the folder the files went to (empty when none could be used)
  QStringList written;  // paths of the files written, in order
  QString error;        // why the snapshot stopped; empty when every chosen file was written
  bool ok() const { return error.isEmpty(); }
};

// Checks the snapshot folder ("SnapOutPutDir"; one that cannot be created is replaced by
// the default folder with the warning shown, and the replacement stored), then writes
// each chosen file in turn. A file that cannot be written is reported in a message box
// and the files after it are not written. No existing file is ever replaced; a file that
// could not be written whole is removed.
SnapshotResult SaveSnapshot(settings::IniFile& settings, const QImage& full, const QImage& small,
                            QWidget* parent);

}  // namespace kestrel::ui
