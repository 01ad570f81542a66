// The drawing that the program's drawn lists share: the focused item filled and framed in
// the selection colours every skin keeps, and one line of text, vertically centred and cut
// with an ellipsis.
#pragma once

#include <QRect>
#include <QString>

class QFontMetrics;
class QPainter;

namespace kestrel::ui {

// The frame 1 pixel inside `rect`, the fill 2 pixels inside.
void PaintFocusedItem(QPainter* painter, const QRect& rect);
// In the painter's pen and font (`metrics` are the font's).
void DrawOneLine(QPainter* painter, const QRect& rect, const QString& text,
                 const QFontMetrics& metrics);

}  // namespace kestrel::ui
