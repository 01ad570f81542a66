/*
 * Paints the setting boxes' drop-down items itself: white rows, the selected or focused one
 * marked, and black text clipped to one line.
 */
#include "ui/format/setting_item_delegate.h"

#include <QPainter>

#include "ui/common/row_painting.h"

namespace kestrel::ui {

void SettingItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  painter->save();
  const QRect rect = option.rect;
  painter->fillRect(rect, Qt::white);
  // Either state marks the item, so keyboard focus shows as well as selection.
  if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus))
    PaintFocusedItem(painter, rect);
  painter->setPen(Qt::black);
  painter->setFont(option.font);
  DrawOneLine(painter, rect.adjusted(3, 0, -3, 0), index.data(Qt::DisplayRole).toString(),
              option.fontMetrics);
  painter->restore();
}

}  // namespace kestrel::ui
