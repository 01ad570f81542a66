// Desktop notifications: a short note the desktop shows outside the program's windows
// (the end of a run while the user works elsewhere). The desktop's own service sends it to
// the freedesktop notification service on the session bus, and only when that service is
// there; a test installs its own service and sees what would have been shown.
#pragma once

#include <QString>

namespace kestrel::ui {

class NotificationService {
 public:
  virtual ~NotificationService() = default;
  // False when no notification could be shown (no session bus, no notification service).
  virtual bool Notify(const QString& title, const QString& body) = 0;
};

NotificationService& Notifications();
void SetNotificationService(NotificationService* service);

}  // namespace kestrel::ui
