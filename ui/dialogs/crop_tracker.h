// The crop rectangle over the crop dialog's preview: the kept area with sizing handles on
// its corners and sides; the area outside it is shaded. Dragging inside moves it, a
// handle moves its edges. The tracker only reports where the mouse would put it; the
// dialog decides (TCropEditor) and places it.
#pragma once

#include <QRect>
#include <QWidget>

namespace kestrel::ui {

class CropTracker : public QWidget {
  Q_OBJECT

 public:
  // Covers the whole parent, in the parent's coordinates.
  explicit CropTracker(QWidget* parent);

  void SetRect(const QRect& rect);
  QRect Rect() const { return rect_; }
  // The centre of the handle that drags `edges` (jobs::TDragEdges; kDragMove: the middle).
  QPoint HandleCentre(unsigned edges) const;

 signals:
  // A drag moved: `proposed` is where it would put the rectangle, `edges` what it drags.
  void Dragged(const QRect& proposed, unsigned edges);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The handle (or the inside, kDragMove) under a point; -1 for outside the rectangle.
  int EdgesAt(const QPoint& point) const;
  void ShowCursorFor(int edges);

  QRect rect_;
  bool dragging_ = false;
  unsigned edges_ = 0;
  QPoint press_;
  QRect press_rect_;
};

}  // namespace kestrel::ui
