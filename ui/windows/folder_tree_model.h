// The folder chooser's tree: a few top entries (the home folder, the file system's root,
// the mounted volumes), each showing the folders below it. Every top entry is read by a
// QFileSystemModel of its own (folders only, loaded as they are expanded, watched for
// changes); this model stacks them under one invisible root, so a folder that lies below
// two entries (home below the root) appears below each.
#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <vector>

class QFileSystemModel;

namespace kestrel::ui {

struct FolderRoot {
  QString name;  // what the entry shows
  QString path;  // the folder it stands for
};

// Home, the file system's root, and the mounted volumes a user keeps files on (removable
// media and other drives; not the system's own mounts).
QList<FolderRoot> DefaultFolderRoots();

class FolderTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit FolderTreeModel(const QList<FolderRoot>& roots, QObject* parent = nullptr);
  ~FolderTreeModel() override;

  // The folder an entry stands for; empty for an invalid index.
  QString FilePath(const QModelIndex& index) const;
  // True while the entry is a folder that exists (a volume may have gone, a top entry may
  // name no folder).
  bool IsFolder(const QModelIndex& index) const;
  // The entry of `path` below the top entry whose folder holds it most closely; invalid
  // when no top entry holds it.
  QModelIndex IndexOfPath(const QString& path) const;
  // Makes a folder below `parent`; the new entry, invalid when it could not be made.
  QModelIndex MakeFolder(const QModelIndex& parent, const QString& name);
  int RootCount() const { return static_cast<int>(roots_.size()); }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Root {
    FolderRoot entry;
    QFileSystemModel* model = nullptr;
    QPersistentModelIndex source;  // the entry's folder in its model
    bool inserting = false;        // between the model's begin and end of a change
    bool removing = false;
    QModelIndexList layout_proxies;  // saved across a layout change
    QList<QPersistentModelIndex> layout_sources;
  };
  // A mapped entry below a top entry: its root and its index in that root's model.
  struct Node {
    int root = -1;
    QPersistentModelIndex source;
  };

  bool IsTop(const QModelIndex& index) const;
  QModelIndex TopIndex(int root) const;
  int RootOf(const QModelIndex& index) const;
  QModelIndex ToSource(const QModelIndex& index) const;
  QModelIndex FromSource(int root, const QModelIndex& source) const;
  bool Inside(int root, const QModelIndex& source) const;
  void Follow(int root);

  std::vector<Root> roots_;
  mutable QHash<const void*, Node> nodes_;  // by the source entry's internal pointer
};

}  // namespace kestrel::ui
