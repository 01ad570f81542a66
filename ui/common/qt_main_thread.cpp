/*
 * Implements TMainThreadDispatcher on Qt's event loop, taking the thread of the QCoreApplication
 * instance as the main thread. Without an application instance, a call runs at once on the calling
 * thread.
 */
#include "ui/common/qt_main_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <exception>

namespace kestrel {

bool QtMainThread::IsMainThread() const {
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

void QtMainThread::CallInMainThread(const std::function<void()>& call) {
  if (IsMainThread() || !QCoreApplication::instance()) {
    call();
    return;
  }
  std::exception_ptr error;
  // BlockingQueuedConnection holds this thread until the lambda has run on the main thread, so
  // capturing `call` and `error` by reference stays valid. An exception is caught there and
  // rethrown here, in the caller, instead of escaping the event loop.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&] {
        try {
          call();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (error) std::rethrow_exception(error);
}

void QtMainThread::ProcessPendingCalls(std::chrono::milliseconds max_wait) {
  // Off the main thread there are no events to run for the caller, so it just sleeps for the whole
  // wait.
  if (!IsMainThread()) {
    QThread::msleep(static_cast<unsigned long>(max_wait.count()));
    return;
  }
  // The timer bounds the wait for the next event.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(static_cast<int>(max_wait.count()));
  QCoreApplication::processEvents(max_wait.count() > 0 ? QEventLoop::WaitForMoreEvents
                                                       : QEventLoop::AllEvents);
}

}  // namespace kestrel
