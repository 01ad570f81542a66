// What the window tests and the screenshot tool share: services that answer in place of a
// person (message boxes, file choosers, the desktop), a fresh settings file beside a copy
// of the shipped catalogue, and small real clips.
#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <string>

#include "ui/common/desktop_service.h"
#include "ui/common/dialog_service.h"
#include "ui/main/main_window.h"

namespace kestrel::ui {
class ProfilePickerBox;
}

namespace kestrel::uitest {

// Installed for its lifetime. Message boxes are recorded and answered at once (Yes/No
// boxes with `answer`); the open-file dialog returns `files_to_open`, the folder dialog
// `folder_to_choose`.
class FakeDialogs : public ui::DialogService {
 public:
  struct Shown {
    QString title;
    QString text;
    ui::MessageIcon icon;
    bool no_by_default = false;  // a question before losing work
  };

  FakeDialogs();
  ~FakeDialogs() override;

  ui::MessageAnswer ShowMessage(QWidget* parent, const ui::MessageRequest& request) override;
  QStringList ChooseFilesToOpen(QWidget* parent, const QString& title,
                                const QStringList& filters) override;
  QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) override;

  QStringList Texts() const;

  QList<Shown> messages;
  ui::MessageAnswer answer = ui::MessageAnswer::kYes;
  QStringList files_to_open;
  QStringList last_filters;  // of the last open-file dialog
  QString folder_to_choose;
};

// Installed for its lifetime; records what would have been opened.
class FakeDesktop : public ui::DesktopService {
 public:
  FakeDesktop();
  ~FakeDesktop() override;
  bool OpenFolder(const QString& folder) override;
  bool OpenUrl(const QUrl& url) override;

  QStringList folders;
  QList<QUrl> urls;
};

// A fresh folder for one test with an empty settings file path and a copy of the shipped
// catalogue; the output folder setting points into the test folder.
struct TestFiles {
  std::string folder;
  std::string settings_file;
  std::string format_file;
  std::string output_folder;

  ui::MainWindowSetup Setup() const;
};
TestFiles FreshFiles(const std::string& name);

// A small real clip with a moving picture and a tone, made once per build tree.
std::string SmallClip(const std::string& name, double seconds = 2,
                      const std::string& size = "160x120");

// Opens the box's list and clicks the item with that text; false when it has none.
bool ChooseComboItem(QComboBox* box, const QString& text);
// Types into a box as a user would (key by key, through the box's filters), then moves the
// focus away with Tab, which is leaving the box.
void TypeAndLeave(QComboBox* box, const QString& text);
// Opens a picker with its arrow, expands the category (a click on its glyph) unless it is
// open, and clicks the profile row. False when a row is missing.
bool PickProfile(ui::ProfilePickerBox* picker, const QString& category, const QString& profile);
bool PickProfile(ui::MainWindow& window, const QString& category, const QString& profile);
// The same for the profile of that code, under the first category that lists it.
bool PickProfile(ui::MainWindow& window, int code);
// A drag entering `target` and the drop of these local files on it, as a file manager
// sends them.
void DropFiles(QWidget* target, const QStringList& paths);
// A click on the check box of a row of the job list.
void ClickCheckBox(ui::MainWindow& window, int row);

// Runs the event loop until `done` or `timeout_ms` passed; returns done().
template <class Done>
bool WaitUntil(Done done, int timeout_ms);

// Runs `answer` on the modal window of type Window once it shows, while `open` waits in it.
// False when no such window came.
template <class Window>
bool AnswerModal(const std::function<void()>& open, const std::function<void(Window*)>& answer);

}  // namespace kestrel::uitest

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

template <class Done>
bool kestrel::uitest::WaitUntil(Done done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout_ms) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

template <class Window>
bool kestrel::uitest::AnswerModal(const std::function<void()>& open,
                                  const std::function<void(Window*)>& answer) {
  bool answered = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
    if (!window || answered) return;
    answered = true;
    answer(window);
    if (window->isVisible()) window->close();
  });
  poll.start(20);
  open();
  return answered;
}
