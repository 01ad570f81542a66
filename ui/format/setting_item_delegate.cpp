#include "ui/format/setting_item_delegate.h"

#include <QPainter>

#include "app/skins.h"
#include "ui/common/skin_style.h"

namespace kestrel::ui {

void SettingItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  painter->save();
  const QRect rect = option.rect;
  painter->fillRect(rect, Qt::white);
  if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
    painter->setPen(SkinColour(app::kFocusFrame));
    painter->drawRect(rect.adjusted(1, 1, -2, -2));
    painter->fillRect(rect.adjusted(2, 2, -2, -2), SkinColour(app::kFocusFill));
  }
  const QRect text_rect = rect.adjusted(3, 0, -3, 0);
  painter->setPen(Qt::black);
  painter->setFont(option.font);
  const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                     Qt::ElideRight, text_rect.width());
  painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  painter->restore();
}

}  // namespace kestrel::ui
