/*
 * Turns the text of a path into the bytes of its absolute local file name, with
 * jobs::FileBehindShownName recovering name bytes lost in the text through a decode-and-encode
 * round trip.
 */
#include "ui/common/local_file_name.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include "jobs/shown_names.h"

namespace kestrel::ui {

std::string LocalFileName(const QString& path) {
  const std::string bytes = QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
  return jobs::FileBehindShownName(bytes, [](const std::string& name) {
    return QFile::encodeName(QFile::decodeName(QByteArray::fromStdString(name))).toStdString();
  });
}

}  // namespace kestrel::ui
