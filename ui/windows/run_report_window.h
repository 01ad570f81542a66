// "Conversion report": each job of the run that just ended with its result (converted,
// failed with its reason, stopped, skipped with its reason) and the counts. "Retry
// &failed" (enabled when a job failed) asks its owner to run the failed jobs again;
// "Close" closes.
//
// The window only shows and asks: its owner acts on the answer.
#pragma once

#include <QDialog>
#include <vector>

#include "jobs/run_report.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestrel::ui {

class RunReportWindow : public QDialog {
  Q_OBJECT

 public:
  explicit RunReportWindow(QWidget* parent = nullptr);

  // Fills the window and shows it without waiting (not modal: the list stays usable).
  void ShowReport(const std::vector<jobs::TReportLine>& lines);
  const std::vector<jobs::TReportLine>& Lines() const { return lines_; }

  QLabel* CountsLabel() const { return counts_; }
  QTreeWidget* ResultList() const { return list_; }
  QLabel* DetailsLabel() const { return details_; }
  QPushButton* RetryButton() const { return retry_; }
  QPushButton* CloseButton() const { return close_; }

 signals:
  void RetryRequested();

 private:
  QLabel* counts_;
  QTreeWidget* list_;
  QLabel* details_;  // the current line whole: the file's path and the text
  QPushButton* retry_;
  QPushButton* close_;
  std::vector<jobs::TReportLine> lines_;
};

}  // namespace kestrel::ui
