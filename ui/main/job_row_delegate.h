// Draws the job list's rows: white even rows and the skin's colour on odd rows, the
// current row filled and framed (brighter while the list has the focus), the first
// column's check box as a black square with a three-stroke check mark, every text on one
// line, vertically centred and cut with an ellipsis. A click on the check box flips it.
#pragma once

#include <QStyledItemDelegate>

namespace kestrel::ui {

class JobRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  // Where the check box of a first-column cell is drawn.
  static QRect CheckBoxRect(const QRect& cell);
};

}  // namespace kestrel::ui
