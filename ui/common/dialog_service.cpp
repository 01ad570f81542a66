/*
 * Sends every message box and file or folder chooser through one replaceable DialogService; the
 * built-in QtDialogs shows real QMessageBox and QFileDialog windows. MakeMessageBox turns a
 * MessageRequest into a box, and the built-in ShowMessage runs that box modally and maps its
 * result to a MessageAnswer. The free helpers ShowMessage, AskYesNo and AskBeforeLosing build a
 * request and pass it to Dialogs(), so an installed service answers them too.
 */
#include "ui/common/dialog_service.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace kestrel::ui {
namespace {

// kNone, and any value outside the enum, leaves the switch and gets NoIcon.
QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kError:
      return QMessageBox::Critical;
    case MessageIcon::kQuestion:
      return QMessageBox::Question;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const MessageRequest& request) {
  const bool yes_no = request.buttons == MessageButtons::kYesNo;
  const QString title =
      request.title.isEmpty() ? QGuiApplication::applicationDisplayName() : request.title;
  // A Yes/No request gets exactly those two buttons; every other request gets a single Ok.
  auto box = std::make_unique<QMessageBox>(
      BoxIcon(request.icon), title, request.text,
      yes_no ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
  // no_by_default matters only on a Yes/No box; on an Ok box it is ignored.
  if (yes_no && request.no_by_default) box->setDefaultButton(QMessageBox::No);
  return box;
}

namespace {

class QtDialogs : public DialogService {
 public:
  MessageAnswer ShowMessage(QWidget* parent, const MessageRequest& request) override {
    const bool yes_no = request.buttons == MessageButtons::kYesNo;
    // The temporary box is destroyed once exec() has returned, at the end of this statement.
    const int answer = MakeMessageBox(parent, request)->exec();
    if (!yes_no) return MessageAnswer::kOk;
    // Any result but Yes, such as closing the box with Escape or the title bar, counts as kNo.
    return answer == QMessageBox::Yes ? MessageAnswer::kYes : MessageAnswer::kNo;
  }

  QStringList ChooseFilesToOpen(QWidget* parent, const QString& title,
                                const QStringList& filters) override {
    QFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The descriptions are shown as they are; the patterns in parentheses are for matching.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(filters);
    // Preselects the first filter; with an empty list no filter is selected.
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
    // A cancelled or closed dialog gives an empty list, never the current selection.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
  }

  QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) override {
    // The static Qt call returns an empty string when cancelled.
    return QFileDialog::getExistingDirectory(parent, title, start);
  }
};

QtDialogs& RealDialogs() {
  static QtDialogs dialogs;
  return dialogs;
}

DialogService* installed = nullptr;

}  // namespace

DialogService& Dialogs() {
  return installed ? *installed : RealDialogs();
}

void SetDialogService(DialogService* service) {
  installed = service;
}

void ShowMessage(QWidget* parent, const QString& title, const QString& text, MessageIcon icon) {
  Dialogs().ShowMessage(parent, {title, text, icon, MessageButtons::kOk});
}

bool AskYesNo(QWidget* parent, const QString& title, const QString& text) {
  return Dialogs().ShowMessage(parent, {title, text, MessageIcon::kQuestion,
                                        MessageButtons::kYesNo}) == MessageAnswer::kYes;
}

// The fifth member is no_by_default, so No is the default button; only an explicit Yes gives true.
bool AskBeforeLosing(QWidget* parent, const QString& title, const QString& text) {
  return Dialogs().ShowMessage(parent, {title, text, MessageIcon::kQuestion, MessageButtons::kYesNo,
                                        true}) == MessageAnswer::kYes;
}

}  // namespace kestrel::ui
