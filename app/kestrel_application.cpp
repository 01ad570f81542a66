#include "app/kestrel_application.h"

#include <QGuiApplication>
#include <clocale>

#include "app/exception_report.h"
#include "engine/ffmpeg_exception.h"
#include "ui/common/dialog_service.h"

namespace kestrel::app {
namespace {

std::string MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "An unknown error occurred";
  }
}

// Linux has no access-fault exception (a fault ends the program, as it should): a type
// nothing throws stands in for it.
struct NoAccessFault {};

ui::MessageIcon IconOf(MessageIcon icon) {
  return icon == MessageIcon::kWarning ? ui::MessageIcon::kWarning : ui::MessageIcon::kError;
}

}  // namespace

KestrelApplication::KestrelApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Qt takes the user's locale for the C library too; the engine and the media libraries
  // read numbers ("29.97") with "." only.
  std::setlocale(LC_NUMERIC, "C");
}

bool KestrelApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportException(std::current_exception());
    return false;
  }
}

void ReportException(const std::exception_ptr& error) {
  const ExceptionKind kind = ClassifyException<FFmpegException, NoAccessFault>(error);
  const ExceptionReport report = MakeExceptionReport(
      kind, MessageOf(error), QGuiApplication::applicationDisplayName().toStdString());
  if (!report.show) return;
  ui::Dialogs().ShowMessage(
      QApplication::activeWindow(),
      {QString::fromStdString(report.caption), QString::fromStdString(report.text),
       IconOf(report.icon), ui::MessageButtons::kOk});
}

}  // namespace kestrel::app
