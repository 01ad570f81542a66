/*
 * Paints every job-list cell by hand: the background (alternating colour, or the current row's
 * fill and frame), then the check box in the source column or the last result's mark in the
 * progress column, then one line of text in the model's foreground colour. editorEvent flips the
 * check box through the model on a left release near the box and swallows double-clicks there.
 * CheckBoxRect is the one place the box's position is worked out, so painting, the delegate's hit
 * test and the view's double-click test all use the same square.
 */
#include "ui/main/job_row_delegate.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

#include "app/skins.h"
#include "ui/common/row_painting.h"
#include "ui/common/skin_style.h"
#include "ui/main/job_list_model.h"

namespace kestrel::ui {
namespace {

// Side of the check box in pixels.
constexpr int kCheckSize = 13;

// The current row is read from the view's current index, so every column of that row gets the
// fill, whatever its selection state.
bool IsCurrentRow(const QStyleOptionViewItem& option, const QModelIndex& index) {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  return view && view->currentIndex().isValid() && view->currentIndex().row() == index.row();
}

void DrawCheckBox(QPainter* painter, const QRect& box, bool checked) {
  // No antialiasing for the square, so the 2 px pen lands on whole pixels.
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(QPen(Qt::black, 2));
  painter->setBrush(Qt::white);
  // Inset by 1 px so the 2 px pen stays inside the 13 px box.
  painter->drawRect(box.adjusted(1, 1, -1, -1));
  if (!checked) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  // For a box at (4, 2) whose right is 16 and bottom 14: a is (7, 8.5), b (9.5, 11) and c (13.5,
  // 5).
  const QPointF a(box.left() + 3, box.top() + 6.5), b(box.left() + 5.5, box.bottom() - 3),
      c(box.right() - 2.5, box.top() + 3);
  painter->drawLine(a, b);  // the mark's short stroke
  // A second line offset from the first thickens the short stroke.
  painter->drawLine(QPointF(a.x(), a.y() + 1.5), QPointF(b.x(), b.y() - 1));
  painter->drawLine(b, c);  // the long stroke
}

// The mark of a job's last result at the right of its "Progress" cell: a green tick for
// converted, a red cross for failed, a grey square for stopped, a grey bar for skipped.
// Returns the room it takes.
int DrawResultMark(QPainter* painter, const QRect& cell, jobs::TJobResult result) {
  // No result draws nothing and takes no room, so the text keeps the whole cell.
  if (result == jobs::TJobResult::kNone) return 0;
  constexpr int kMark = 9;
  // A 9 px square 4 px from the cell's right edge, centred vertically: a cell 22 px high at top 0
  // puts it at 6.5.
  const QRectF box(cell.right() - 4 - kMark, cell.top() + (cell.height() - kMark) / 2.0, kMark,
                   kMark);
  painter->setRenderHint(QPainter::Antialiasing, true);
  switch (result) {
    case jobs::TJobResult::kConverted:
      painter->setPen(QPen(QColor(0x2E, 0x7D, 0x32), 2));
      painter->drawPolyline(QPolygonF({QPointF(box.left(), box.center().y()),
                                       QPointF(box.left() + kMark * 0.4, box.bottom()),
                                       QPointF(box.right(), box.top())}));
      break;
    case jobs::TJobResult::kFailed:
      painter->setPen(QPen(QColor(0xC6, 0x28, 0x28), 2));
      painter->drawLine(box.topLeft(), box.bottomRight());
      painter->drawLine(box.topRight(), box.bottomLeft());
      break;
    case jobs::TJobResult::kStopped:
      painter->fillRect(box.adjusted(1, 1, -1, -1), QColor(0x61, 0x61, 0x61));
      break;
    // Every other result, skipped included, gets the grey bar.
    default:
      painter->fillRect(QRectF(box.left(), box.center().y() - 1, kMark, 2),
                        QColor(0x75, 0x75, 0x75));
      break;
  }
  painter->setRenderHint(QPainter::Antialiasing, false);
  // 9 px for the mark plus 6 px of gap, 15 px taken off the text's right edge.
  return kMark + 6;
}

}  // namespace

QRect JobRowDelegate::CheckBoxRect(const QRect& cell) {
  // 4 px in from the left and centred vertically: a cell 22 px high at top 0 puts the box at y 4.
  return {cell.left() + 4, cell.top() + (cell.height() - kCheckSize) / 2, kCheckSize, kCheckSize};
}

QSize JobRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // Rows are at least 19 px and at least 6 px taller than the font, so neither the box nor the
  // text is clipped.
  size.setHeight(
      std::max(size.height(), std::max(kCheckSize + 6, option.fontMetrics.height() + 6)));
  return size;
}

void JobRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  // Saved and restored around the whole paint, so pen, brush, font and hints do not carry into the
  // next cell.
  painter->save();
  const QRect cell = option.rect;
  const bool current = IsCurrentRow(option, index);
  if (current) {
    const bool focused = option.widget && option.widget->hasFocus();
    // Brighter fill and frame colours while the view has the keyboard focus.
    painter->fillRect(cell, SkinColour(focused ? app::kFocusFill : app::kCurrentFill));
    painter->setPen(SkinColour(focused ? app::kFocusFrame : app::kCurrentFrame));
    painter->drawLine(cell.topLeft(), cell.topRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    // Side lines only on the outer columns, so the top and bottom lines and these two frame the
    // whole row as one box.
    if (index.column() == 0) painter->drawLine(cell.topLeft(), cell.bottomLeft());
    if (index.column() == JobListModel::kColumnCount - 1)
      painter->drawLine(cell.topRight(), cell.bottomRight());
  } else {
    painter->fillRect(cell,
                      index.row() % 2 == 0 ? SkinColour(app::kEvenRowColour) : OddRowColour());
  }

  // Text keeps 4 px from each side of the cell.
  QRect text_rect = cell.adjusted(4, 0, -4, 0);
  if (index.column() == JobListModel::kSource) {
    const QRect box = CheckBoxRect(cell);
    DrawCheckBox(painter, box, index.data(Qt::CheckStateRole).toInt() == Qt::Checked);
    // In the source column the text starts 6 px after the check box.
    text_rect.setLeft(box.right() + 6);
  }
  if (index.column() == JobListModel::kProgress) {
    const auto result =
        static_cast<jobs::TJobResult>(index.data(JobListModel::kResultRole).toInt());
    text_rect.setRight(text_rect.right() - DrawResultMark(painter, cell, result));
  }
  const QVariant foreground = index.data(Qt::ForegroundRole);
  // Black unless the model gives a colour, as it does in red for missing rows.
  painter->setPen(foreground.isValid() ? foreground.value<QColor>() : QColor(Qt::black));
  painter->setFont(option.font);
  DrawOneLine(painter, text_rect, index.data(Qt::DisplayRole).toString(), option.fontMetrics);
  painter->restore();
}

bool JobRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
  // Other columns are left to the view's default handling.
  if (index.column() != JobListModel::kSource) return false;
  auto flip = [&] {
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
  };
  switch (event->type()) {
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // Only the left button flips; other releases go on to the view.
      if (mouse->button() != Qt::LeftButton) return false;
      // A little room around the box makes it easy to hit.
      if (!CheckBoxRect(option.rect).adjusted(-3, -3, 3, 3).contains(mouse->position().toPoint()))
        return false;
      // Gives setData's result, true when the model took the new state.
      return flip();
    }
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // A double-click on the box is two flips, not a preview.
      return CheckBoxRect(option.rect).adjusted(-3, -3, 3, 3).contains(mouse->position().toPoint());
    }
    default:
      return false;
  }
}

}  // namespace kestrel::ui
