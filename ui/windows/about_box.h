// "About": the program's picture, its title and version, and the product page, which
// opens in the browser when clicked.
#pragma once

#include <QDialog>

#include "app/global_object.h"

class QLabel;
class QPushButton;

namespace kestrel::ui {

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(const app::TGlobalObject& identity, QWidget* parent = nullptr);

  QLabel* NameLabel() const { return name_; }
  QLabel* LinkLabel() const { return link_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  QLabel* name_;
  QLabel* link_;
  QPushButton* ok_;
};

}  // namespace kestrel::ui
