/*
 * Presents several top entries, such as the home folder, the root and user volumes, as one tree,
 * each backed by its own QFileSystemModel that lists only folders. A top index has internal id 0
 * and its row is the entry's number; a deeper index carries its source model index's internal
 * pointer, and nodes_ maps that pointer to the entry number and a persistent source index, filled
 * in as FromSource maps indexes. The overrides translate through ToSource and FromSource, and
 * Follow forwards each source model's insertions, removals, data and layout changes under its
 * entry as this model's own.
 */
#include "ui/windows/folder_tree_model.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QStorageInfo>
#include <algorithm>
#include <iterator>

namespace kestrel::ui {
namespace {

// Folders of the system's own mounts, never offered as volumes.
constexpr const char* kSystemPrefixes[] = {"/proc", "/sys", "/dev", "/run", "/boot",
                                           "/snap", "/var", "/tmp", "/etc", "/usr"};
// Where removable media and other drives are mounted.
constexpr const char* kVolumePrefixes[] = {"/media/", "/run/media/", "/mnt/"};

// Example: "/media/disk/x" is below "/media/disk", while "/media/disk2" is not, because of the
// added slash.
bool Below(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

// Decides which mounts become top entries: never the root, a mount that is invalid or not ready,
// one that is not a folder, or one that holds the home folder.
bool IsUserVolume(const QStorageInfo& volume, const QString& home) {
  const QString root = volume.rootPath();
  if (!volume.isValid() || !volume.isReady() || root == QLatin1String("/")) return false;
  if (!QFileInfo(root).isDir() || Below(home, root)) return false;
  // Removable-media folders are checked before the system prefixes, so a mount under /run/media/
  // is kept even though /run is a system prefix.
  for (const char* prefix : kVolumePrefixes)
    if (root.startsWith(QLatin1String(prefix))) return true;
  for (const char* prefix : kSystemPrefixes)
    if (Below(root, QLatin1String(prefix))) return false;
  // Any other mount counts only when its device name is a /dev path.
  return volume.device().startsWith("/dev/");
}

}  // namespace

QList<FolderRoot> DefaultFolderRoots() {
  const QString home = QDir::homePath();
  // Home and the file system root come first, then the volumes sorted by display name.
  QList<FolderRoot> roots{{QStringLiteral("Home"), home},
                          {QStringLiteral("File System"), QStringLiteral("/")}};
  QList<FolderRoot> volumes;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
    if (IsUserVolume(volume, home)) volumes.append({volume.displayName(), volume.rootPath()});
  std::sort(volumes.begin(), volumes.end(),
            [](const FolderRoot& a, const FolderRoot& b) { return a.name < b.name; });
  return roots + volumes;
}

FolderTreeModel::FolderTreeModel(const QList<FolderRoot>& roots, QObject* parent)
    : QAbstractItemModel(parent) {
  // Every root gets a slot, even one whose folder is missing, so row numbers match the roots list.
  roots_.resize(static_cast<size_t>(roots.size()));
  for (int i = 0; i < roots.size(); ++i) {
    Root& root = roots_[static_cast<size_t>(i)];
    root.entry = roots[i];
    if (!QFileInfo(root.entry.path).isDir()) continue;  // shown, holding nothing
    root.model = new QFileSystemModel(this);
    root.model->setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    root.model->setReadOnly(false);  // new folders are made and renamed in the tree
    // Starts the source model's listing at the entry's folder.
    root.model->setRootPath(root.entry.path);
    // The entry's own folder in its model; a top index maps to this.
    root.source = root.model->index(root.entry.path);
    Follow(i);
  }
}

FolderTreeModel::~FolderTreeModel() = default;

bool FolderTreeModel::IsTop(const QModelIndex& index) const {
  // Top indexes carry internal id 0; deeper indexes carry a source model's internal pointer.
  return index.isValid() && index.internalId() == 0;
}

QModelIndex FolderTreeModel::TopIndex(int root) const {
  return createIndex(root, 0, quintptr(0));
}

int FolderTreeModel::RootOf(const QModelIndex& index) const {
  if (!index.isValid()) return -1;
  if (IsTop(index)) return index.row();
  // A deeper index's entry number comes from the nodes_ record FromSource made for its pointer.
  return nodes_.value(index.internalPointer()).root;
}

QModelIndex FolderTreeModel::ToSource(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  if (IsTop(index)) return roots_[static_cast<size_t>(index.row())].source;
  return nodes_.value(index.internalPointer()).source;
}

QModelIndex FolderTreeModel::FromSource(int root, const QModelIndex& source) const {
  if (root < 0 || !source.isValid()) return {};
  // Only column 0 is shown, so every source index is taken at column 0.
  const QModelIndex first_column = source.siblingAtColumn(0);
  // The entry's own folder maps back to its top index rather than to a child row.
  if (first_column == roots_[static_cast<size_t>(root)].source) return TopIndex(root);
  // Records the pointer on every mapping so RootOf, ToSource and parent can map it back later;
  // records are dropped after removals and on a reset.
  nodes_.insert(first_column.internalPointer(), {root, QPersistentModelIndex(first_column)});
  return createIndex(first_column.row(), 0, first_column.internalPointer());
}

bool FolderTreeModel::Inside(int root, const QModelIndex& source) const {
  const QPersistentModelIndex& top = roots_[static_cast<size_t>(root)].source;
  // Walks from the source index up through its parents, so changes above or beside the entry's
  // folder give false.
  for (QModelIndex at = source.siblingAtColumn(0); at.isValid(); at = at.parent())
    if (at == top) return true;
  return false;
}

QString FolderTreeModel::FilePath(const QModelIndex& index) const {
  // A top entry gives its configured path even when no model was made for it.
  if (IsTop(index)) return roots_[static_cast<size_t>(index.row())].entry.path;
  const int root = RootOf(index);
  const QModelIndex source = ToSource(index);
  if (root < 0 || !source.isValid()) return {};
  return roots_[static_cast<size_t>(root)].model->filePath(source);
}

bool FolderTreeModel::IsFolder(const QModelIndex& index) const {
  const QString path = FilePath(index);
  // Checked on disk each time, so a folder deleted meanwhile no longer counts.
  return !path.isEmpty() && QFileInfo(path).isDir();
}

QModelIndex FolderTreeModel::IndexOfPath(const QString& path) const {
  // Example: with roots /home/user and /, the path /home/user/Videos is below both; the longer
  // root wins, so it is found under Home rather than File System.
  const QString wanted = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  int best = -1;
  for (int i = 0; i < RootCount(); ++i) {
    const Root& root = roots_[static_cast<size_t>(i)];
    // Entries without a model, whose folder was missing, are skipped.
    if (!root.model || !Below(wanted, root.entry.path)) continue;
    if (best < 0 || root.entry.path.size() > roots_[static_cast<size_t>(best)].entry.path.size())
      best = i;
  }
  if (best < 0) return {};
  // Cleaned so a configured path with a trailing slash still matches.
  if (wanted == QDir::cleanPath(roots_[static_cast<size_t>(best)].entry.path))
    return TopIndex(best);
  // An invalid source index for the path gives an invalid result.
  return FromSource(best, roots_[static_cast<size_t>(best)].model->index(wanted));
}

QModelIndex FolderTreeModel::MakeFolder(const QModelIndex& parent, const QString& name) {
  const int root = RootOf(parent);
  const QModelIndex source = ToSource(parent);
  if (root < 0 || !source.isValid()) return {};
  // The returned source index, invalid when mkdir fails, is mapped into this model.
  return FromSource(root, roots_[static_cast<size_t>(root)].model->mkdir(source, name));
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column != 0) return {};
  // Top-level rows are the entries, one per root.
  if (!parent.isValid()) return row < RootCount() ? TopIndex(row) : QModelIndex();
  const int root = RootOf(parent);
  const QModelIndex source = ToSource(parent);
  if (root < 0 || !source.isValid()) return {};
  // A child row is the same row of the source model below the parent's source index.
  return FromSource(root, roots_[static_cast<size_t>(root)].model->index(row, 0, source));
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || IsTop(child)) return {};
  const Node node = nodes_.value(child.internalPointer());
  if (node.root < 0 || !node.source.isValid()) return {};
  // For a first-level folder the source parent is the entry's own folder, which FromSource turns
  // into the top index.
  return FromSource(node.root, node.source.parent());
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return RootCount();
  const QModelIndex source = ToSource(parent);
  if (!source.isValid()) return 0;
  // Row counts, children and fetching are left to the entry's source model.
  return roots_[static_cast<size_t>(RootOf(parent))].model->rowCount(source);
}

int FolderTreeModel::columnCount(const QModelIndex&) const {
  return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return RootCount() > 0;
  const QModelIndex source = ToSource(parent);
  if (!source.isValid()) return false;
  return roots_[static_cast<size_t>(RootOf(parent))].model->hasChildren(source);
}

bool FolderTreeModel::canFetchMore(const QModelIndex& parent) const {
  const QModelIndex source = ToSource(parent);
  // The invisible root and entries without a model have no source index, so they fetch nothing.
  if (!source.isValid()) return false;
  return roots_[static_cast<size_t>(RootOf(parent))].model->canFetchMore(source);
}

void FolderTreeModel::fetchMore(const QModelIndex& parent) {
  const QModelIndex source = ToSource(parent);
  if (source.isValid()) roots_[static_cast<size_t>(RootOf(parent))].model->fetchMore(source);
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int root = RootOf(index);
  if (root < 0) return {};
  const Root& entry = roots_[static_cast<size_t>(root)];
  if (IsTop(index)) {
    // A top entry shows its configured name, its path as tooltip and the icon its folder has in
    // the source model.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return entry.entry.name;
    if (role == Qt::ToolTipRole) return entry.entry.path;
    if (role == Qt::DecorationRole && entry.model) return entry.model->data(entry.source, role);
    return {};
  }
  const QModelIndex source = ToSource(index);
  return source.isValid() ? entry.model->data(source, role) : QVariant();
}

bool FolderTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Top entries cannot be renamed.
  if (IsTop(index)) return false;
  const QModelIndex source = ToSource(index);
  if (!source.isValid()) return false;
  return roots_[static_cast<size_t>(RootOf(index))].model->setData(source, value, role);
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Top entries are enabled and selectable only, so they never open an editor.
  if (IsTop(index)) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const QModelIndex source = ToSource(index);
  if (!source.isValid()) return Qt::NoItemFlags;
  const Qt::ItemFlags flags = roots_[static_cast<size_t>(RootOf(index))].model->flags(source);
  // Drag and drop flags are removed, so folders cannot be dragged or dropped in the tree; the
  // editable flag is kept for renaming.
  return flags & ~(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
}

// The changes of one top entry's model below its folder become changes of this model; the
// model's changes elsewhere (the folders above the entry's) are not shown here.
void FolderTreeModel::Follow(int root_number) {
  const size_t at = static_cast<size_t>(root_number);
  QFileSystemModel* model = roots_[at].model;
  connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
          [this, root_number, at](const QModelIndex& parent, int first, int last) {
            // Insertions outside the entry's folder are not shown; the flag records that a begin
            // was sent so only a matching end follows.
            if (!Inside(root_number, parent)) return;
            roots_[at].inserting = true;
            beginInsertRows(FromSource(root_number, parent), first, last);
          });
  connect(model, &QAbstractItemModel::rowsInserted, this, [this, at] {
    if (!roots_[at].inserting) return;
    roots_[at].inserting = false;
    endInsertRows();
  });
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this, root_number, at](const QModelIndex& parent, int first, int last) {
            // Same pairing as insertions: the flag marks a forwarded begin.
            if (!Inside(root_number, parent)) return;
            roots_[at].removing = true;
            beginRemoveRows(FromSource(root_number, parent), first, last);
          });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this, at] {
    if (!roots_[at].removing) return;
    roots_[at].removing = false;
    endRemoveRows();
    // Drops nodes_ records whose source index died with the removed rows, so the map holds only
    // live folders.
    for (auto node = nodes_.begin(); node != nodes_.end();)
      node = node->source.isValid() ? std::next(node) : nodes_.erase(node);
  });
  connect(model, &QAbstractItemModel::dataChanged, this,
          [this, root_number](const QModelIndex& top_left, const QModelIndex& bottom_right,
                              const QList<int>& roles) {
            // Changes to the entry's folder itself, or to rows inside it, are forwarded.
            if (!Inside(root_number, top_left.parent()) && !Inside(root_number, top_left)) return;
            emit dataChanged(FromSource(root_number, top_left),
                             FromSource(root_number, bottom_right), roles);
          });
  connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this, root_number, at] {
    emit layoutAboutToBeChanged();
    Root& root = roots_[at];
    root.layout_proxies.clear();
    root.layout_sources.clear();
    // Before the source reorders, each persistent index of this entry is saved with its source
    // index.
    for (const QModelIndex& proxy : persistentIndexList()) {
      // Top indexes do not move with a source layout change, so only this entry's deeper indexes
      // are saved.
      if (IsTop(proxy) || RootOf(proxy) != root_number) continue;
      root.layout_proxies.append(proxy);
      root.layout_sources.append(ToSource(proxy));
    }
  });
  connect(model, &QAbstractItemModel::layoutChanged, this, [this, root_number, at] {
    Root& root = roots_[at];
    // Each saved index is pointed at what its saved source index now maps to, then the saved lists
    // are emptied.
    for (int i = 0; i < root.layout_proxies.size(); ++i)
      changePersistentIndex(root.layout_proxies[i],
                            FromSource(root_number, root.layout_sources[i]));
    root.layout_proxies.clear();
    root.layout_sources.clear();
    emit layoutChanged();
  });
  // A reset of any one source model resets this whole model; nodes_ is emptied before the end
  // because its source indexes are gone.
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &FolderTreeModel::beginResetModel);
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    nodes_.clear();
    endResetModel();
  });
}

}  // namespace kestrel::ui
