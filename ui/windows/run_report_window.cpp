/*
 * Builds the conversion report window and fills it from a run's report lines. ShowReport keeps a
 * copy of the lines, adds one row per line with the file name, the capitalised result in its
 * colour and the reason, sets the counts and whether Retry is enabled, then selects a line and
 * brings the window forward. The details label follows the list's current line through
 * FollowCurrentLine. Retry hides the window before emitting RetryRequested.
 */
#include "ui/windows/run_report_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "ui/windows/line_details.h"

namespace kestrel::ui {
namespace {

// Green for converted, red for failed, grey for any other result.
QColor ResultColour(jobs::TJobResult result) {
  switch (result) {
    case jobs::TJobResult::kConverted:
      return QColor(0x1B, 0x6E, 0x20);
    case jobs::TJobResult::kFailed:
      return QColor(0xB7, 0x1C, 0x1C);
    default:
      return QColor(0x55, 0x55, 0x55);
  }
}

// Only the first character is upper-cased; an empty text stays empty.
QString Capitalised(const std::string& text) {
  QString result = QString::fromStdString(text);
  if (!result.isEmpty()) result[0] = result[0].toUpper();
  return result;
}

}  // namespace

RunReportWindow::RunReportWindow(QWidget* parent)
    : QDialog(parent),
      counts_(new QLabel(this)),
      list_(new QTreeWidget(this)),
      details_(new QLabel(this)),
      retry_(new QPushButton(QStringLiteral("Retry &failed"), this)),
      close_(new QPushButton(QStringLiteral("Close"), this)) {
  setWindowTitle(QStringLiteral("Conversion report"));
  counts_->setTextFormat(Qt::PlainText);
  list_->setColumnCount(3);
  list_->setHeaderLabels(
      {QStringLiteral("File"), QStringLiteral("Result"), QStringLiteral("Reason")});
  list_->setRootIsDecorated(false);
  list_->setTextElideMode(Qt::ElideMiddle);
  list_->header()->setStretchLastSection(true);
  list_->setColumnWidth(0, 170);
  list_->setColumnWidth(1, 80);
  retry_->setToolTip(QStringLiteral("Check only the files that failed and convert them again"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(counts_);
  layout->addWidget(list_, 1);
  layout->addWidget(details_);
  FollowCurrentLine(list_, details_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* button : {retry_, close_}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  resize(620, 300);

  // Close goes through reject, the same path as Escape.
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(retry_, &QPushButton::clicked, this, [this] {
    // The window is hidden before the signal, so it is not showing while the owner handles the
    // retry.
    hide();
    emit RetryRequested();
  });
}

void RunReportWindow::ShowReport(const std::vector<jobs::TReportLine>& lines) {
  // Copied, so Lines() stays valid after the caller's vector is gone.
  lines_ = lines;
  list_->clear();
  for (const jobs::TReportLine& line : lines) {
    // Only the file name shows in the first column; the tooltip carries the whole source path.
    auto* item = new QTreeWidgetItem(
        list_, {QString::fromStdString(std::filesystem::path(line.source).filename().string()),
                Capitalised(jobs::ResultName(line.result)), QString::fromStdString(line.reason)});
    item->setToolTip(0, QString::fromStdString(line.source));
    item->setToolTip(2, QString::fromStdString(line.reason));
    item->setForeground(1, ResultColour(line.result));
  }
  counts_->setText(QString::fromStdString(jobs::ResultCounts(lines)) + QLatin1Char('.'));
  retry_->setEnabled(jobs::AnyFailed(lines));
  // The first line that was not converted says most.
  const auto first = std::find_if(lines.begin(), lines.end(), [](const jobs::TReportLine& line) {
    return line.result == jobs::TJobResult::kFailed || line.result == jobs::TJobResult::kSkipped;
  });
  SelectLine(list_, details_, first == lines.end() ? 0 : static_cast<int>(first - lines.begin()));
  show();
  raise();
  activateWindow();
}

}  // namespace kestrel::ui
