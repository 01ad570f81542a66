// Every message box and file chooser of the windows goes through one service, so that a
// test can answer them instead of a person (no test ever blocks on a modal box). The
// program uses the real Qt dialogs; a test installs its own service for its lifetime.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QMessageBox;
class QWidget;

namespace kestrel::ui {

enum class MessageIcon { kNone, kInformation, kWarning, kError, kQuestion };
enum class MessageButtons { kOk, kYesNo };
enum class MessageAnswer { kOk, kYes, kNo };

struct MessageRequest {
  QString title;  // empty: the application's title
  QString text;
  MessageIcon icon = MessageIcon::kNone;
  MessageButtons buttons = MessageButtons::kOk;
  // A question before losing work: No, the safe answer, is the default button.
  bool no_by_default = false;
};

class DialogService {
 public:
  virtual ~DialogService() = default;

  // A modal message box; kNo also when a Yes/No box is closed without an answer.
  virtual MessageAnswer ShowMessage(QWidget* parent, const MessageRequest& request) = 0;
  // Existing files chosen in the open-file dialog (several allowed); `filters` are
  // "Description (*.a *.b)" entries, the first one preselected. Empty when cancelled.
  virtual QStringList ChooseFilesToOpen(QWidget* parent, const QString& title,
                                        const QStringList& filters) = 0;
  // A folder chosen in a folder dialog opened at `start`; empty when cancelled.
  virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
};

// The installed service, or the real dialogs when none is installed.
DialogService& Dialogs();
// Installs a service (nullptr: back to the real dialogs). The caller keeps it alive.
void SetDialogService(DialogService* service);

// Shorthands for the installed service.
void ShowMessage(QWidget* parent, const QString& title, const QString& text,
                 MessageIcon icon = MessageIcon::kNone);
bool AskYesNo(QWidget* parent, const QString& title, const QString& text);
// A question before losing work (a running conversion, edits, the list): No by default.
bool AskBeforeLosing(QWidget* parent, const QString& title, const QString& text);

// The box the real service shows for a request (also for pictures of it).
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const MessageRequest& request);

}  // namespace kestrel::ui
