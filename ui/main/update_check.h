// The update check at start-up: fetches the update feed in the background (the window is
// usable at once), compares the version it announces with the program's own and, when it
// is newer, asks whether to upgrade; Yes opens the installer's address. An answer that
// comes while the window is busy (a conversion runs) waits for it to be free: a question
// popping up over a run would take the Enter meant for something else. Problems (no
// network, a feed without a version) are logged, never shown.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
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
  // True while the question must wait (AskHeldOffer asks it later); empty: never waits.
  std::function<bool()> busy;
};

class UpdateCheck : public QObject {
  Q_OBJECT

 public:
  // The question is asked over `window`.
  UpdateCheck(UpdateCheckSetup setup, QWidget* window);

  void Start();
  bool Running() const { return download_.Running(); }
  // Asks the question that waited, unless the window is still busy.
  void AskHeldOffer();
  bool OfferHeld() const { return !held_version_.isEmpty(); }
  const QStringList& Log() const { return log_; }

 signals:
  // The user chose to upgrade; the installer's address has been opened.
  void UpgradeAccepted();
  // The check is over, with or without a question.
  void Finished();
  // A newer version is announced while the window is busy: the question waits.
  void OfferWaiting();

 private:
  void Downloaded(const FeedDownload::Result& result);
  void Ask(const QString& version);
  void AddLog(const QString& line);

  const UpdateCheckSetup setup_;
  QWidget* window_;
  FeedDownload download_;
  QStringList log_;
  QString held_version_;  // the version of the question that waits
};

}  // namespace kestrel::ui
