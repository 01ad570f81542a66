/*
 * Two drawing helpers shared by owner-drawn lists: one frames and fills a focused item in the
 * skin's focus colours, the other draws one left-aligned, vertically centred line of text elided
 * with a trailing ellipsis.
 */
#include "ui/common/row_painting.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/skins.h"
#include "ui/common/skin_style.h"

namespace kestrel::ui {

void PaintFocusedItem(QPainter* painter, const QRect& rect) {
  // Saving and restoring keep the caller's pen and brush for the rest of the row.
  painter->save();
  painter->setPen(SkinColour(app::kFocusFrame));
  painter->setBrush(Qt::NoBrush);
  painter->drawRect(rect.adjusted(1, 1, -2, -2));
  // The fill sits just inside the frame's lines, e.g. for a 100-wide rect the frame's lines fall
  // at x 1 and 98 and the fill covers 2 to 97.
  painter->fillRect(rect.adjusted(2, 2, -2, -2), SkinColour(app::kFocusFill));
  painter->restore();
}

void DrawOneLine(QPainter* painter, const QRect& rect, const QString& text,
                 const QFontMetrics& metrics) {
  painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    metrics.elidedText(text, Qt::ElideRight, rect.width()));
}

}  // namespace kestrel::ui
