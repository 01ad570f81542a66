// The desktop's notification service over a private session bus of the test's own (a
// dbus-daemon it starts): nothing is sent while no notification service owns its name,
// and once a stand-in service owns it, the note arrives with its title and body.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>

#include "tests/ui/support/qt_test_main.h"
#include "tests/ui/support/ui_support.h"
#include "ui/common/notification_service.h"

namespace kestrel::uitest {

// Answers Notify as a notification daemon would, keeping what it was sent.
class StandInNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  QStringList received;

 public slots:
  uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
              const QString& summary, const QString& body, const QStringList& actions,
              const QVariantMap& hints, int expire_timeout) {
    Q_UNUSED(replaces_id);
    Q_UNUSED(app_icon);
    Q_UNUSED(actions);
    Q_UNUSED(hints);
    received << QStringList{app_name, summary, body, QString::number(expire_timeout)}.join('|');
    return static_cast<uint>(received.size());
  }
};

class NotificationServiceTest : public QObject {
  Q_OBJECT

 private:
  QProcess bus_;

 private slots:
  void initTestCase() {
    bus_.start(QStringLiteral("dbus-daemon"),
               {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    QVERIFY2(bus_.waitForStarted(5000), "dbus-daemon does not start");
    QVERIFY(WaitUntil([&] { return bus_.canReadLine(); }, 5000) || bus_.waitForReadyRead(5000));
    const QByteArray address = bus_.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Before the session bus is first used.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  }

  void cleanupTestCase() {
    bus_.terminate();
    bus_.waitForFinished(5000);
  }

  void sentOnlyWhileTheServiceIsThere() {
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(!ui::Notifications().Notify("Conversion finished", "3 converted."));

    QDBusConnection server = QDBusConnection::connectToBus(
        QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("stand-in"));
    StandInNotifications daemon;
    QVERIFY(server.registerObject("/org/freedesktop/Notifications", &daemon,
                                  QDBusConnection::ExportAllSlots));
    QVERIFY(server.registerService("org.freedesktop.Notifications"));

    QVERIFY(ui::Notifications().Notify("Conversion finished", "3 converted, 1 failed."));
    QVERIFY(WaitUntil([&] { return !daemon.received.isEmpty(); }, 5000));
    QCOMPARE(daemon.received, QStringList{QCoreApplication::applicationName() +
                                          "|Conversion finished|3 converted, 1 failed.|8000"});
    server.unregisterService("org.freedesktop.Notifications");
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
  }
};

}  // namespace kestrel::uitest

KESTREL_QTEST_MAIN(kestrel::uitest::NotificationServiceTest)
#include "notification_service_test.moc"
