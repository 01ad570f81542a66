/*
 * Ties a list's current line to a label that shows the first column's tooltip and, when the last
 * column's tooltip is not empty, a newline and that tooltip.
 */
#include "ui/windows/line_details.h"

#include <QLabel>
#include <QTreeWidget>

namespace kestrel::ui {
namespace {

void ShowLine(const QTreeWidget* list, QTreeWidgetItem* item, QLabel* details) {
  if (!item) {
    // A null item, as after the list is cleared, empties the label.
    details->clear();
    return;
  }
  QString text = item->toolTip(0);
  const QString last = item->toolTip(list->columnCount() - 1);
  if (!last.isEmpty()) text += QLatin1Char('\n') + last;
  details->setText(text);
}

}  // namespace

void FollowCurrentLine(QTreeWidget* list, QLabel* details) {
  details->setWordWrap(true);
  // Plain text, so a path or message with markup-like characters shows as typed.
  details->setTextFormat(Qt::PlainText);
  details->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QObject::connect(list, &QTreeWidget::currentItemChanged, details,
                   [list, details](QTreeWidgetItem* item) { ShowLine(list, item, details); });
}

void SelectLine(QTreeWidget* list, QLabel* details, int index) {
  list->setCurrentItem(list->topLevelItem(index));
  // The line is also shown directly, because no signal comes when the item was already current; an
  // index out of range gives a null item and a cleared label.
  ShowLine(list, list->currentItem(), details);
}

}  // namespace kestrel::ui
