// Draws the items of the setting boxes' drop-down lists: the item under focus filled and
// framed in the selection colours, the others on white, black text on one line.
#pragma once

#include <QStyledItemDelegate>

namespace kestrel::ui {

class SettingItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace kestrel::ui
