/*
 * Builds the modal About dialog in one pass: a grid with the window icon on the left across two
 * rows, then the bold title and version, the web-site link, a read-only list of library credits,
 * and an OK button that accepts the dialog. Every widget is a child of the dialog and is made in
 * the constructor; the header's accessors hand out the same pointers.
 */
#include "ui/windows/about_box.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include "engine/library_credits.h"
#include "jobs/about_texts.h"
#include "ui/common/desktop_service.h"

namespace kestrel::ui {

AboutBox::AboutBox(const app::TGlobalObject& identity, const QString& web_site, QWidget* parent)
    : QDialog(parent),
      name_(new QLabel(this)),
      link_(new QLabel(this)),
      libraries_(new QPlainTextEdit(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)) {
  setWindowTitle(QStringLiteral("About"));
  setModal(true);
  auto* layout = new QGridLayout(this);
  auto* picture = new QLabel(this);
  // Falls back to a standard style icon when the application has no window icon, so the picture
  // cell is never empty.
  const QIcon icon = QApplication::windowIcon().isNull()
                         ? style()->standardIcon(QStyle::SP_MediaPlay)
                         : QApplication::windowIcon();
  picture->setPixmap(icon.pixmap(48, 48));
  picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  layout->addWidget(picture, 0, 0, 2, 1);

  name_->setTextFormat(Qt::PlainText);
  // Title and version are joined as given, and the whole is trimmed, so leading or trailing spaces
  // from either part do not show.
  name_->setText(QString::fromStdString(identity.AppTitle() + identity.VersionText()).trimmed());
  name_->setMinimumWidth(300);
  name_->setWordWrap(true);
  QFont bold = name_->font();
  bold.setBold(true);
  name_->setFont(bold);
  layout->addWidget(name_, 0, 1);

  const QString& address = web_site;
  // The address is escaped for both the href and the visible text because the label renders rich
  // text; an empty address hides the label rather than showing an empty link.
  link_->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                     .arg(address.toHtmlEscaped(), address.toHtmlEscaped()));
  link_->setTextFormat(Qt::RichText);
  link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  link_->setAccessibleName(QStringLiteral("Web site"));
  link_->setVisible(!address.isEmpty());
  // linkActivated fires because openExternalLinks stays at its default of false; the URL is opened
  // through the desktop service.
  connect(link_, &QLabel::linkActivated, this,
          [](const QString& url) { Desktop().OpenUrl(QUrl(url)); });
  layout->addWidget(link_, 1, 1);

  auto* libraries_label = new QLabel(QStringLiteral("&Libraries used:"), this);
  libraries_label->setBuddy(libraries_);
  layout->addWidget(libraries_label, 2, 1);
  libraries_->setReadOnly(true);
  libraries_->setAccessibleName(QStringLiteral("Libraries used and their licences"));
  // The credits text combines the running Qt version with the credits LoadedLibraryCredits reports
  // when the box is built.
  libraries_->setPlainText(
      QString::fromStdString(jobs::LibraryCreditsText(qVersion(), LoadedLibraryCredits())));
  // At least five text lines tall, whatever the font.
  libraries_->setMinimumHeight(libraries_->fontMetrics().lineSpacing() * 5);
  layout->addWidget(libraries_, 3, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  layout->addLayout(buttons, 4, 0, 1, 2);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  resize(420, 320);
}

}  // namespace kestrel::ui
