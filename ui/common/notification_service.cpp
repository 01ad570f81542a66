/*
 * Sends desktop notifications by calling the freedesktop Notify method on the session bus, unless
 * a test has installed another service. Notify returns false without sending when the bus is not
 * connected or no process owns the notification service name.
 */
#include "ui/common/notification_service.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace kestrel::ui {
namespace {

// Passed as the expire timeout, in milliseconds.
constexpr int kShownForMs = 8000;
const QString kService = QStringLiteral("org.freedesktop.Notifications");

class DesktopNotifications : public NotificationService {
 public:
  bool Notify(const QString& title, const QString& body) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    if (!bus.interface()->isServiceRegistered(kService).value()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                       kService, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    call << QCoreApplication::applicationName() << 0u << QStringLiteral("kestrel") << title << body
         << QStringList() << QVariantMap() << kShownForMs;
    // Not waited for: a slow notification daemon must not hold up the window.
    return bus.send(call);
  }
};

NotificationService* installed = nullptr;

}  // namespace

NotificationService& Notifications() {
  static DesktopNotifications notifications;
  return installed ? *installed : notifications;
}

void SetNotificationService(NotificationService* service) {
  installed = service;
}

}  // namespace kestrel::ui
