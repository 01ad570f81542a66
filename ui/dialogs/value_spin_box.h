// A spin box for the editing dialogs: Return takes the typed value and stays in the box
// (the preview shows it) instead of also pressing the dialog's Ok button.
#pragma once

#include <QKeyEvent>
#include <QSpinBox>

namespace kestrel::ui {

class ValueSpinBox : public QSpinBox {
 public:
  explicit ValueSpinBox(QWidget* parent = nullptr) : QSpinBox(parent) {
    setKeyboardTracking(false);  // a typed value counts when it is complete
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    QSpinBox::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
  }
};

}  // namespace kestrel::ui
