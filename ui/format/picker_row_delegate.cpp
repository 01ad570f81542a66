/*
 * Paints each picker row from the model's row data instead of the default item look. The
 * background depends on selection; category rows get their glyph, icon and bold text, and profile
 * rows get indented text. The text is clipped to one line.
 */
#include "ui/format/picker_row_delegate.h"

#include <QPainter>

#include "app/skins.h"
#include "ui/common/row_painting.h"
#include "ui/common/skin_style.h"
#include "ui/format/picker_icons.h"
#include "ui/format/picker_list_model.h"

namespace kestrel::ui {

PickerRowDelegate::PickerRowDelegate(const PickerListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

QSize PickerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The height is at least 20, or the font height plus 6 when that is larger: an 18-pixel font
  // gives 24. The width follows the view.
  return {option.rect.width(), std::max(kPickerRowHeight, option.fontMetrics.height() + 6)};
}

void PickerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const settings::PickerRow* row = model_.RowAt(index.row());
  if (!row) return;
  // Pen and font changes are undone by restore, so they don't leak into the next row painted.
  painter->save();
  const QRect rect = option.rect;
  if (option.state & QStyle::State_Selected) {
    painter->fillRect(rect, Qt::white);
    PaintFocusedItem(painter, rect);
  } else {
    painter->fillRect(rect, SkinColour(app::kPickerRowFill));
  }

  const int left = rect.left() + 3;
  // The pixmaps are drawn for the target device's ratio so icons stay sharp on high-density
  // screens.
  const qreal ratio = painter->device()->devicePixelRatioF();
  // Centres a 20-pixel picture vertically: a 24-pixel row puts it at top + 2. Null pixmaps, from
  // icon numbers outside the table, leave a gap.
  auto centred = [&](int x, const QPixmap& pixmap) {
    if (pixmap.isNull()) return;
    painter->drawPixmap(x, rect.top() + (rect.height() - kPickerIconSize) / 2, pixmap);
  };
  QFont font = option.font;
  QRect text_rect;
  if (row->info.IsCategory) {
    centred(left + 1, CategoryGlyph(row->info.Collapsed, ratio));
    // The category's Code picks its icon in the row's list. Text starts at +45, after the glyph
    // and icon; profile text starts at +25, under the icon.
    centred(left + 20, CategoryIcon(row->icons, row->info.Code, ratio));
    font.setBold(true);
    painter->setPen(Qt::black);
    text_rect = QRect(left + 45, rect.top(), rect.right() - left - 45, rect.height());
  } else {
    painter->setPen(SkinColour(app::kProfileText));
    text_rect = QRect(left + 25, rect.top(), rect.right() - left - 25, rect.height());
  }
  painter->setFont(font);
  DrawOneLine(painter, text_rect, QString::fromStdString(row->text), QFontMetrics(font));
  painter->restore();
}

}  // namespace kestrel::ui
