/*
 * Runs the output-folder dialog over a FolderTreeModel. Choose selects a starting folder and runs
 * exec; Ok goes through TakeSelected, which sets result_ and accepts unless the folder lies on a
 * disc file system, while Cancel and closing go through reject, which clears it. UpdateButtons
 * keeps Ok and New folder enabled only on an existing folder, and follow_current_ recentres the
 * current entry as listings arrive until the first mouse, wheel or key event in the tree. The disc
 * check asks a replaceable query for the file system type.
 */
#include "ui/windows/folder_chooser.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include "settings/file_system_type.h"
#include "ui/common/dialog_service.h"

namespace kestrel::ui {
namespace {

// A function-local static holding the replacement query; empty until SetFileSystemTypeQuery sets
// one.
std::function<std::string(const std::string&)>& TypeQuery() {
  static std::function<std::string(const std::string&)> query;
  return query;
}

std::string FileSystemTypeOf(const QString& path) {
  const std::string file = path.toStdString();
  // An empty query falls back to settings::FileSystemTypeOf.
  return TypeQuery() ? TypeQuery()(file) : settings::FileSystemTypeOf(file);
}

// "New folder", else "New folder 2", "New folder 3", ... whichever is free in `parent`.
QString FreeFolderName(const QString& parent) {
  const QDir dir(parent);
  QString name = QStringLiteral("New folder");
  // Example: with "New folder" and "New folder 2" present, the loop stops at "New folder 3".
  for (int n = 2; dir.exists(name); ++n) name = QStringLiteral("New folder %1").arg(n);
  return name;
}

}  // namespace

void SetFileSystemTypeQuery(std::function<std::string(const std::string& path)> query) {
  TypeQuery() = std::move(query);
}

FolderChooser::FolderChooser(QWidget* parent, const QList<FolderRoot>& roots)
    : QDialog(parent),
      model_(new FolderTreeModel(roots, this)),
      tree_(new QTreeView(this)),
      new_folder_(new QPushButton(QStringLiteral("&New folder"), this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("Choose a Folder"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("Please select an output &directory:"), this);
  label->setBuddy(tree_);
  layout->addWidget(label);
  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  tree_->setUniformRowHeights(true);
  tree_->setEditTriggers(QAbstractItemView::EditKeyPressed);  // F2 renames
  tree_->setAccessibleName(QStringLiteral("Folders"));
  layout->addWidget(tree_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new_folder_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  ok_->setDefault(true);
  resize(322, 351);

  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &FolderChooser::UpdateButtons);
  // Removed rows can take away the current folder, so the buttons are rechecked.
  connect(model_, &QAbstractItemModel::rowsRemoved, this, &FolderChooser::UpdateButtons);
  // Inserted rows and layout changes can push the current entry out of view; KeepCurrentInView
  // brings it back while following is on.
  connect(model_, &QAbstractItemModel::rowsInserted, this, &FolderChooser::KeepCurrentInView);
  connect(model_, &QAbstractItemModel::layoutChanged, this, &FolderChooser::KeepCurrentInView);
  // Both the viewport, which gets mouse and wheel events, and the tree, which gets keys, are
  // filtered, so any of these user actions ends following.
  tree_->viewport()->installEventFilter(this);
  tree_->installEventFilter(this);
  connect(ok_, &QPushButton::clicked, this, &FolderChooser::TakeSelected);
  connect(cancel_, &QPushButton::clicked, this, &FolderChooser::reject);
  connect(new_folder_, &QPushButton::clicked, this, &FolderChooser::MakeNewFolder);
  // No entry is current yet, so IsFolder is false and both buttons start disabled.
  UpdateButtons();
}

QString FolderChooser::Choose(const QString& current) {
  result_.clear();
  // Home is the fallback when current is empty or lies under no top entry; if home is not found
  // either, nothing is selected and Ok stays disabled.
  if (current.isEmpty() || !SelectPath(current)) SelectPath(QDir::homePath());
  // result_ is set only by TakeSelected; every other way out leaves it empty.
  exec();
  return result_;
}

bool FolderChooser::SelectPath(const QString& path) {
  const QModelIndex index = model_->IndexOfPath(path);
  if (!index.isValid()) return false;
  // Ancestors are expanded first so the entry has a visible row to scroll to.
  for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
    tree_->expand(above);
  tree_->setCurrentIndex(index);
  tree_->scrollTo(index);
  UpdateButtons();
  return true;
}

void FolderChooser::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Following restarts each time the dialog is shown, and the current entry is centred at once.
  follow_current_ = true;
  KeepCurrentInView();
}

bool FolderChooser::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
      // Events pass on unchanged; the filter only switches following off.
      follow_current_ = false;
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

void FolderChooser::KeepCurrentInView() {
  if (follow_current_ && isVisible() && tree_->currentIndex().isValid())
    tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void FolderChooser::UpdateButtons() {
  const bool folder = model_->IsFolder(tree_->currentIndex());
  ok_->setEnabled(folder);
  new_folder_->setEnabled(folder);
}

void FolderChooser::TakeSelected() {
  const QModelIndex index = tree_->currentIndex();
  if (!model_->IsFolder(index)) return;
  const QString folder = model_->FilePath(index);
  // A folder on a disc is refused: the message is shown and the dialog stays open with nothing
  // chosen.
  if (settings::IsDiscFileSystem(FileSystemTypeOf(folder))) {
    result_.clear();
    ShowMessage(this, QString(), QString::fromLatin1(kDiscFolderMessage),
                MessageIcon::kInformation);
    return;
  }
  result_ = folder;
  accept();
}

void FolderChooser::reject() {
  result_.clear();
  QDialog::reject();
}

void FolderChooser::MakeNewFolder() {
  const QModelIndex parent = tree_->currentIndex();
  if (!model_->IsFolder(parent)) return;
  const QString parent_path = model_->FilePath(parent);
  // MakeFolder returns an invalid index when no folder was made, which leads to the warning below.
  const QModelIndex made = model_->MakeFolder(parent, FreeFolderName(parent_path));
  if (!made.isValid()) {
    ShowMessage(this, QStringLiteral("Warning"),
                QStringLiteral("A new folder could not be made in ") + parent_path,
                MessageIcon::kWarning);
    return;
  }
  tree_->expand(parent);
  tree_->setCurrentIndex(made);
  tree_->scrollTo(made);
  // Opens the new entry's name for editing at once; the rename reaches the file system through
  // FolderTreeModel::setData.
  tree_->edit(made);
}

}  // namespace kestrel::ui
