/*
 * Shows a JobListModel as a flat, single-selection table whose cells are drawn by JobRowDelegate
 * and never opened for editing. Drops, keys and mouse clicks become signals (FilesDropped,
 * RemoveRequested, PreviewRequested, MenuRequested) for the owner to act on; only Space changes
 * the model itself, flipping the current row's check box through setData so every view hears of
 * it. Column widths start from fixed sizes widened to fit each caption, with the source column
 * taking the remaining room.
 */
#include "ui/main/job_list_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "ui/main/job_list_model.h"
#include "ui/main/job_row_delegate.h"

namespace kestrel::ui {
QStringList DroppedLocalFiles(const QMimeData* data) {
  QStringList files;
  // A null mime data or one without URLs gives an empty list; URLs that are not local files are
  // skipped.
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

JobListView::JobListView(JobListModel& model, QWidget* parent) : QTreeView(parent), model_(model) {
  setModel(&model_);
  setItemDelegate(new JobRowDelegate(this));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells never open an editor; check boxes change only through the delegate's editorEvent and
  // Space.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAcceptDrops(true);
  // No indicator, as dropped files are passed on whatever the drop position.
  setDropIndicatorShown(false);
  setAccessibleName(QStringLiteral("Files to convert"));
  header()->setSectionsClickable(false);
  header()->setSectionsMovable(false);
  // The source takes the room the window has; the other columns start at their own
  // widths, or wider where their caption needs it.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(JobListModel::kSource, QHeaderView::Stretch);
  // Starting widths in column order; the source entry matters only until the stretch mode sizes
  // it.
  const int widths[] = {140, 65, 90, 120, 60};
  for (int column = 0; column < JobListModel::kColumnCount; ++column) {
    const QString caption = model_.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // Each column gets its width or its caption plus 16 px, whichever is larger: a caption 100 px
    // wide gives 116 instead of 90.
    header()->resizeSection(
        column, std::max(widths[column], fontMetrics().horizontalAdvance(caption) + 16));
  }
  header()->setMinimumSectionSize(40);
}

void JobListView::dragEnterEvent(QDragEnterEvent* event) {
  // Enter and move both accept only drags carrying local files, so the cursor offers a drop only
  // for those.
  if (DroppedLocalFiles(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void JobListView::dragMoveEvent(QDragMoveEvent* event) {
  if (DroppedLocalFiles(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

void JobListView::dropEvent(QDropEvent* event) {
  const QStringList files = DroppedLocalFiles(event->mimeData());
  if (files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit FilesDropped(files);
}

void JobListView::keyPressEvent(QKeyEvent* event) {
  // A row of -1 when there is no current index; Space and Return then do nothing.
  const int row = currentIndex().row();
  switch (event->key()) {
    case Qt::Key_Delete:
      // Sent whatever the current row; the model's RemoveSelected checks the selection itself.
      emit RemoveRequested();
      return;
    case Qt::Key_Space:
      if (row >= 0) {
        const QModelIndex check = model_.index(row, JobListModel::kSource);
        // The state is read back from the model so that the flip matches what is drawn.
        const bool checked = check.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        model_.setData(check, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
      }
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (row >= 0) emit PreviewRequested(row);
      return;
    case Qt::Key_Menu:
      // The menu opens at the centre of the current cell, as a right click would open it at the
      // pointer.
      emit MenuRequested(viewport()->mapToGlobal(visualRect(currentIndex()).center()));
      return;
    default:
      QTreeView::keyPressEvent(event);
  }
}

void JobListView::mousePressEvent(QMouseEvent* event) {
  // The base handler runs first, so the press's change of current row happens before the menu is
  // requested.
  QTreeView::mousePressEvent(event);
  if (event->button() == Qt::RightButton) emit MenuRequested(event->globalPosition().toPoint());
}

void JobListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The cell is found before the base handler runs, from the pointer's position on the viewport.
  const QModelIndex index = indexAt(event->position().toPoint());
  QTreeView::mouseDoubleClickEvent(event);
  if (!index.isValid()) return;
  // A double-click on a check box is two clicks on it, not a preview.
  const bool on_check_box =
      index.column() == JobListModel::kSource && JobRowDelegate::CheckBoxRect(visualRect(index))
                                                     .adjusted(-3, -3, 3, 3)
                                                     .contains(event->position().toPoint());
  if (!on_check_box) emit PreviewRequested(index.row());
}

}  // namespace kestrel::ui
