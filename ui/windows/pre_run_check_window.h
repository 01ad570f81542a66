// "Before converting": what the check before a run found, one line per problem (the file
// and the problem). "&Fix" goes back to the job list with the first file concerned
// selected, "&Skip these files" starts the run without the files listed, "Cancel" (also
// Escape or closing the window) starts nothing.
//
// The window only shows and asks: its owner acts on the answer.
#pragma once

#include <QDialog>
#include <vector>

#include "jobs/job_list.h"
#include "jobs/pre_run_check.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestrel::ui {

class PreRunCheckWindow : public QDialog {
  Q_OBJECT

 public:
  explicit PreRunCheckWindow(QWidget* parent = nullptr);

  // Fills the window and opens it, modal for the application, without waiting.
  void ShowProblems(const std::vector<jobs::TRunProblem>& problems, const jobs::TJobList& list);
  const std::vector<jobs::TRunProblem>& Problems() const { return problems_; }

  QTreeWidget* ProblemList() const { return list_; }
  QLabel* DetailsLabel() const { return details_; }
  QPushButton* FixButton() const { return fix_; }
  QPushButton* SkipButton() const { return skip_; }
  QPushButton* CancelButton() const { return cancel_; }

 signals:
  void FixRequested();
  void SkipRequested();
  void CancelRequested();

 protected:
  void reject() override;

 private:
  void Answer(void (PreRunCheckWindow::*signal)());

  QLabel* heading_;
  QTreeWidget* list_;
  QLabel* details_;  // the current line whole: the file's path and the text
  QPushButton* fix_;
  QPushButton* skip_;
  QPushButton* cancel_;
  std::vector<jobs::TRunProblem> problems_;
};

}  // namespace kestrel::ui
