/*
 * Draws the crop rectangle over the preview and turns mouse input into proposals. A press picks a
 * handle or the inside. Each move during a drag emits Dragged with the rectangle the drag would
 * give, computed from the rectangle at the press. The rectangle itself changes only when the
 * dialog calls SetRect. Without a drag, moving the mouse just sets the cursor for what lies under
 * it.
 */
#include "ui/dialogs/crop_tracker.h"

#include <QMouseEvent>
#include <QPainter>

#include "jobs/crop_geometry.h"

namespace kestrel::ui {
namespace {

using jobs::kDragBottom;
using jobs::kDragLeft;
using jobs::kDragMove;
using jobs::kDragRight;
using jobs::kDragTop;

// A handle square spans 3 pixels on each side of its centre, since 7 / 2 gives 3.
constexpr int kHandle = 7;  // handle squares, pixels
// The handles go clockwise from the top-left corner. EdgesAt tries them in this order, so where
// handles overlap on a small rectangle the earlier one wins.
constexpr unsigned kHandles[] = {
    kDragLeft | kDragTop,     kDragTop,    kDragRight | kDragTop,   kDragRight,
    kDragRight | kDragBottom, kDragBottom, kDragLeft | kDragBottom, kDragLeft,
};

QRect HandleRect(const QPoint& centre) {
  return QRect(centre.x() - kHandle / 2, centre.y() - kHandle / 2, kHandle, kHandle);
}

}  // namespace

CropTracker::CropTracker(QWidget* parent) : QWidget(parent) {
  setGeometry(parent->rect());
  setMouseTracking(true);
  setAccessibleName(QStringLiteral("Crop rectangle"));
}

void CropTracker::SetRect(const QRect& rect) {
  rect_ = rect;
  update();
}

QPoint CropTracker::HandleCentre(unsigned edges) const {
  // Right and bottom edges lie on the last kept pixel.
  const int left = rect_.left();
  // For example, with left 10 and width 100, right is 109, the last kept pixel.
  const int right = rect_.left() + rect_.width() - 1;
  const int top = rect_.top();
  const int bottom = rect_.top() + rect_.height() - 1;
  // A handle that drags neither left nor right sits halfway across, e.g. (10 + 109) / 2 = 59.
  const int x = (edges & kDragLeft) ? left : (edges & kDragRight) ? right : (left + right) / 2;
  const int y = (edges & kDragTop) ? top : (edges & kDragBottom) ? bottom : (top + bottom) / 2;
  return QPoint(x, y);
}

int CropTracker::EdgesAt(const QPoint& point) const {
  for (unsigned edges : kHandles)
    if (HandleRect(HandleCentre(edges)).adjusted(-2, -2, 2, 2).contains(point)) return edges;
  return rect_.contains(point) ? static_cast<int>(kDragMove) : -1;
}

void CropTracker::ShowCursorFor(int edges) {
  switch (edges) {
    // Opposite corners share a diagonal cursor.
    case kDragLeft | kDragTop:
    case kDragRight | kDragBottom:
      setCursor(Qt::SizeFDiagCursor);
      break;
    case kDragRight | kDragTop:
    case kDragLeft | kDragBottom:
      setCursor(Qt::SizeBDiagCursor);
      break;
    case kDragLeft:
    case kDragRight:
      setCursor(Qt::SizeHorCursor);
      break;
    case kDragTop:
    case kDragBottom:
      setCursor(Qt::SizeVerCursor);
      break;
    case kDragMove:
      setCursor(Qt::SizeAllCursor);
      break;
    default:
      unsetCursor();
  }
}

void CropTracker::paintEvent(QPaintEvent*) {
  // Nothing is drawn, not even the shading, while the rectangle is empty.
  if (rect_.isEmpty()) return;
  QPainter painter(this);
  // What the crop cuts off is shaded.
  const QRegion outside = QRegion(rect()).subtracted(QRegion(rect_));
  for (const QRect& band : outside) painter.fillRect(band, QColor(0, 0, 0, 110));
  // A 1-pixel pen draws a rectangle one pixel wider and taller than its size, so the outline is
  // shrunk by one to lie on the kept area's last pixels.
  const QRect outline = rect_.adjusted(0, 0, -1, -1);
  // A solid white line under a dashed black one keeps the outline visible on both light and dark
  // pictures.
  painter.setPen(QPen(Qt::white, 1));
  painter.drawRect(outline);
  painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
  painter.drawRect(outline);
  painter.setPen(QPen(Qt::black, 1));
  for (unsigned edges : kHandles) {
    const QRect handle = HandleRect(HandleCentre(edges));
    painter.fillRect(handle, Qt::white);
    painter.drawRect(handle.adjusted(0, 0, -1, -1));
  }
}

void CropTracker::mousePressEvent(QMouseEvent* event) {
  const int edges = EdgesAt(event->position().toPoint());
  // Ignored presses, from other buttons or outside the rectangle, pass on to the parent.
  if (event->button() != Qt::LeftButton || edges < 0) {
    event->ignore();
    return;
  }
  dragging_ = true;
  edges_ = static_cast<unsigned>(edges);
  // The press point and rectangle are kept, so each proposal is the press rectangle plus the total
  // movement, whatever the editor did with earlier proposals.
  press_ = event->position().toPoint();
  press_rect_ = rect_;
}

void CropTracker::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!dragging_) {
    ShowCursorFor(EdgesAt(at));
    return;
  }
  // For example, dragging the right edge of a 100-wide rectangle at left 10 by +20 moves right
  // from 110 to 130, giving width 120.
  const QPoint delta = at - press_;
  QRect proposed = press_rect_;
  if (edges_ == kDragMove) {
    proposed.translate(delta);
  } else {
    // Right and bottom stay exclusive: width and height follow the moved edges.
    int left = press_rect_.left();
    int top = press_rect_.top();
    int right = press_rect_.left() + press_rect_.width();
    int bottom = press_rect_.top() + press_rect_.height();
    if (edges_ & kDragLeft) left += delta.x();
    if (edges_ & kDragRight) right += delta.x();
    if (edges_ & kDragTop) top += delta.y();
    if (edges_ & kDragBottom) bottom += delta.y();
    // Dragging an edge past its opposite gives a negative width or height, which is emitted as it
    // is.
    proposed = QRect(left, top, right - left, bottom - top);
  }
  emit Dragged(proposed, edges_);
}

void CropTracker::mouseReleaseEvent(QMouseEvent* event) {
  // Only the left button ends a drag, because only the left button starts one.
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

}  // namespace kestrel::ui
