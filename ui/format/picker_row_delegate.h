// Draws the picker's rows: the current row filled and framed in the selection colours,
// the others in the list colour; category rows bold with their collapse glyph and icon,
// profile rows in navy, indented.
#pragma once

#include <QStyledItemDelegate>

namespace kestrel::ui {

class PickerListModel;

// Row height of the picker and the width of the glyph column that toggles a category.
inline constexpr int kPickerRowHeight = 20;
inline constexpr int kPickerGlyphColumn = 20;

class PickerRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  PickerRowDelegate(const PickerListModel& model, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const PickerListModel& model_;
};

}  // namespace kestrel::ui
