// "Choose a Folder": a folder chosen in a tree of the home folder, the file system's root and the
// mounted volumes. Ok is enabled only on a folder that exists, and refuses a folder on a
// disc (ISO 9660 or UDF) with a message, keeping the window open. "New folder" makes a
// folder below the selected one and lets the user name it in place. Cancel and closing
// the window choose nothing.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "ui/windows/folder_tree_model.h"

class QPushButton;
class QTreeView;

namespace kestrel::ui {

inline constexpr const char* kDiscFolderMessage =
    "Output folder cannot be located in CD-ROM.Please select another folder.";

// The query the disc check asks for a folder's file system type
// (settings::FileSystemTypeOf unless replaced; an empty function restores it).
void SetFileSystemTypeQuery(std::function<std::string(const std::string& path)> query);

class FolderChooser : public QDialog {
  Q_OBJECT

 public:
  explicit FolderChooser(QWidget* parent = nullptr,
                         const QList<FolderRoot>& roots = DefaultFolderRoots());

  // Shows the chooser modally at `current` (at home when no entry holds it); the folder
  // chosen, empty when nothing was.
  QString Choose(const QString& current);
  // Selects the entry of `path`, its parents expanded; false when no top entry holds it.
  bool SelectPath(const QString& path);
  const QString& Result() const { return result_; }

  FolderTreeModel* Model() const { return model_; }
  QTreeView* Tree() const { return tree_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* NewFolderButton() const { return new_folder_; }

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void KeepCurrentInView();
  void UpdateButtons();
  void TakeSelected();
  void MakeNewFolder();

  FolderTreeModel* model_;
  QTreeView* tree_;
  QPushButton* new_folder_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QString result_;
  // Until the user takes over, the selected folder is kept in view while the folders
  // around it are still being listed (they arrive in the background and push it away).
  bool follow_current_ = false;
};

}  // namespace kestrel::ui
