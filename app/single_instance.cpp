#include "app/single_instance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QtEndian>

namespace kestrel::app {
namespace {

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 5000;
constexpr char kTaken = '1';
// A start sends a few thousand paths at most; more is not one of ours.
constexpr qint64 kMaxMessageBytes = 64 * 1024 * 1024;

// In the user's own runtime folder (made private by Qt when the desktop gives none), so
// that no other user can put a socket of that name in the way or listen in its place.
QString SocketName(const QString& settings_file) {
  const QByteArray hash =
      QCryptographicHash::hash(QFileInfo(settings_file).absoluteFilePath().toUtf8(),
                               QCryptographicHash::Sha1)
          .toHex()
          .left(16);
  const QString name = QStringLiteral("kestrel-%1").arg(QString::fromLatin1(hash));
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) return QStringLiteral("%1-%2").arg(name).arg(::getuid());
  return folder + QLatin1Char('/') + name;
}

}  // namespace

SingleInstance::SingleInstance(const QString& settings_file, QObject* parent)
    : QObject(parent), name_(SocketName(settings_file)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::HandOver(const QStringList& paths) {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kConnectMs)) return false;
  QStringList absolute;
  for (const QString& path : paths) absolute << QFileInfo(path).absoluteFilePath();
  QByteArray message;
  QDataStream out(&message, QIODevice::WriteOnly);
  out << absolute;
  QDataStream framed(&socket);
  framed << static_cast<qint64>(message.size());
  socket.write(message);
  if (!socket.waitForBytesWritten(kAnswerMs)) return false;
  while (socket.bytesAvailable() < 1) {
    if (!socket.waitForReadyRead(kAnswerMs)) return false;
  }
  char answer = 0;
  return socket.getChar(&answer) && answer == kTaken;
}

bool SingleInstance::Listen(std::function<void(const QStringList&)> take, QString& error) {
  take_ = std::move(take);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name_)) {
    // No window answered a moment ago, so the socket a killed one left is stale.
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_)) {
      error = server_->errorString();
      return false;
    }
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
  return true;
}

// Each later start sends the byte count of its message, then its paths; the message is
// read as it arrives, without blocking the window.
void SingleInstance::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QPointer<QLocalSocket> guarded(socket);
    connect(socket, &QLocalSocket::readyRead, this, [this, guarded] {
      if (!guarded) return;
      QLocalSocket* socket = guarded;
      qint64 size = 0;
      if (socket->bytesAvailable() < static_cast<qint64>(sizeof size)) return;
      socket->peek(reinterpret_cast<char*>(&size), sizeof size);
      size = qFromBigEndian(size);
      if (size < 0 || size > kMaxMessageBytes) {
        socket->abort();
        return;
      }
      if (socket->bytesAvailable() < static_cast<qint64>(sizeof size) + size) return;
      socket->read(sizeof size);
      QDataStream in(socket->read(size));
      QStringList paths;
      in >> paths;
      if (in.status() != QDataStream::Ok) {
        socket->abort();
        return;
      }
      socket->putChar(kTaken);
      socket->flush();
      take_(paths);
    });
  }
}

}  // namespace kestrel::app
