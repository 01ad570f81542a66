// The update check at start-up: fetches the update feed in the background (the window is
// usable at once), compares the version it announces with the program's own and, when it
// is newer, asks whether to upgrade; Yes opens the installer's address. Problems (no
// network, a feed without a version) are logged, never shown.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <string>

#include "ui/main/update_feed.h"

class QWidget;

namespace kestrel::ui {

struct UpdateCheckSetup {
  QUrl feed;       // empty: no check
  QUrl installer;  // the only address the check ever opens
  QString local_file;
  std::string own_version;  // the caption's version text, e.g. " 3.300 "
  QString app_title;
  int timeout_ms = 15000;
};

class UpdateCheck : public QObject {
  Q_OBJECT

 public:
  // The question is asked over `window`.
  UpdateCheck(UpdateCheckSetup setup, QWidget* window);

  void Start();
  bool Running() const { return download_.Running(); }
  const QStringList& Log() const { return log_; }

 signals:
  // The user chose to upgrade; the installer's address has been opened.
  void UpgradeAccepted();
  // The check is over, with or without a question.
  void Finished();

 private:
  void Downloaded(const FeedDownload::Result& result);
  void AddLog(const QString& line);

  const UpdateCheckSetup setup_;
  QWidget* window_;
  FeedDownload download_;
  QStringList log_;
};

}  // namespace kestrel::ui
