// The program's application object. Every exception that reaches the event loop is shown
// by the program-wide reporter instead of ending the program: the message with a full stop
// added where it lacks one, captioned with the application title; a warning for the
// conversion engine's errors, an error for any other.
#pragma once

#include <QApplication>
#include <exception>

namespace kestrel::app {

class KestrelApplication : public QApplication {
 public:
  KestrelApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

// Shows what the reporter shows for an exception (through the dialog service).
void ReportException(const std::exception_ptr& error);

}  // namespace kestrel::app
