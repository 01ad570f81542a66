/*
 * Turns pointer and key actions into model changes or signals. Category rows are expanded,
 * collapsed or toggled through the model, so row changes reach the view. Profile rows and Escape
 * only emit signals; the owning box then stores the choice and hides the list.
 */
#include "ui/format/picker_list_view.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/format/picker_list_model.h"
#include "ui/format/picker_row_delegate.h"

namespace kestrel::ui {

PickerListView::PickerListView(PickerListModel& model, QWidget* parent)
    : QListView(parent), model_(model) {
  setModel(&model_);
  setItemDelegate(new PickerRowDelegate(model_, this));
  // Needed so mouseMoveEvent arrives without a button held, letting the current row follow the
  // pointer.
  setMouseTracking(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUniformItemSizes(true);
  setFrameShape(QFrame::Box);
  setAccessibleName(QStringLiteral("Output format list"));
}

void PickerListView::mouseMoveEvent(QMouseEvent* event) {
  // Hovering moves the current row, so keys and the mouse share one highlighted row.
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid() && index != currentIndex()) setCurrentIndex(index);
}

void PickerListView::mousePressEvent(QMouseEvent* event) {
  // Other buttons are dropped entirely and never reach QListView.
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  const settings::PickerRow* row = model_.RowAt(index.row());
  if (!row) return;
  setCurrentIndex(index);
  if (row->info.IsProfile) {
    emit ProfileChosen(index.row());
  } else if (event->position().x() < kPickerGlyphColumn) {
    model_.Toggle(index.row());
  }
}

// Empty on purpose: the base release handler is never run.
void PickerListView::mouseReleaseEvent(QMouseEvent*) {}

void PickerListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  const settings::PickerRow* row = model_.RowAt(index.row());
  if (row && row->info.IsCategory) model_.Toggle(index.row());
}

void PickerListView::Activate(int row) {
  const settings::PickerRow* picked = model_.RowAt(row);
  if (!picked) return;
  if (picked->info.IsProfile) {
    emit ProfileChosen(row);
  } else {
    model_.Toggle(row);
  }
}

void PickerListView::keyPressEvent(QKeyEvent* event) {
  // Row is -1 when nothing is current; Activate, Expand and Collapse all reject it through RowAt.
  const int row = currentIndex().row();
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      Activate(row);
      return;
    case Qt::Key_Right:
      model_.Expand(row);
      return;
    case Qt::Key_Left:
      model_.Collapse(row);
      return;
    case Qt::Key_Escape:
      emit CloseRequested();
      return;
    default:
      // Up, Down, Page keys and the rest move the current row through QListView.
      QListView::keyPressEvent(event);
  }
}

}  // namespace kestrel::ui
