// "About": the program's picture, its title and version, the web site (the "Web Site"
// address, which opens in the browser when clicked; hidden when none is configured) and
// the libraries the program uses with their licences.
#pragma once

#include <QDialog>

#include "app/global_object.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kestrel::ui {

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  AboutBox(const app::TGlobalObject& identity, const QString& web_site, QWidget* parent = nullptr);

  QLabel* NameLabel() const { return name_; }
  QLabel* LinkLabel() const { return link_; }
  QPlainTextEdit* LibrariesText() const { return libraries_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  QLabel* name_;
  QLabel* link_;
  QPlainTextEdit* libraries_;
  QPushButton* ok_;
};

}  // namespace kestrel::ui
