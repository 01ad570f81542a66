// One window per settings file: a second start of the program hands the files named on its
// command line to the window that runs already and ends, instead of opening a second
// window with its own list over the same settings and kept list.
//
// The running window listens on a local socket in the user's private runtime folder, named
// after the settings file; a later start connects, sends its files (absolute paths) and waits for
// the running window to confirm it took them.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;

namespace kestrel::app {

class SingleInstance : public QObject {
 public:
  explicit SingleInstance(const QString& settings_file, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Hands `paths` (made absolute here) to the running window. True when one took them:
  // this start should end. False when none runs (or it did not answer in time).
  bool HandOver(const QStringList& paths);
  // This start is the running window from now on: `take` gets the paths of each later
  // start (possibly none: the window should then just come forward). False with the reason
  // in `error` when the socket cannot be made; the program still runs, only alone.
  bool Listen(std::function<void(const QStringList&)> take, QString& error);

  const QString& Name() const { return name_; }

 private:
  void Accept();

  QString name_;
  QLocalServer* server_ = nullptr;
  std::function<void(const QStringList&)> take_;
};

}  // namespace kestrel::app
