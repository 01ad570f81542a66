/*
 * Lists what the pre-run check found, one line per problem, with the file name in the column and
 * the full caption and text in tooltips for the details label. ShowProblems keeps a copy of the
 * problems for Problems() and opens the window without blocking. Fix, Skip and Cancel, as well as
 * reject (Escape or closing the window), all go through Answer, which hides the window and then
 * emits one of the three signals.
 */
#include "ui/windows/pre_run_check_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include <set>
#include "ui/windows/line_details.h"

namespace kestrel::ui {

PreRunCheckWindow::PreRunCheckWindow(QWidget* parent)
    : QDialog(parent),
      heading_(new QLabel(this)),
      list_(new QTreeWidget(this)),
      details_(new QLabel(this)),
      fix_(new QPushButton(QStringLiteral("&Fix"), this)),
      skip_(new QPushButton(QStringLiteral("&Skip these files"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("Before converting"));
  // The window is modal for the application but opened with show, so ShowProblems returns at once
  // and the answer arrives as a signal.
  setWindowModality(Qt::ApplicationModal);
  heading_->setWordWrap(true);
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Problem")});
  list_->setRootIsDecorated(false);
  list_->setTextElideMode(Qt::ElideMiddle);
  list_->header()->setStretchLastSection(true);
  list_->setColumnWidth(0, 160);
  fix_->setToolTip(QStringLiteral("Go back to the list to change the files concerned"));
  skip_->setToolTip(QStringLiteral("Convert the other files now, without these"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading_);
  layout->addWidget(list_, 1);
  layout->addWidget(details_);
  FollowCurrentLine(list_, details_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // No button is auto default; only Fix is made the default, so Return asks to fix.
  for (QPushButton* button : {fix_, skip_, cancel_}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  fix_->setDefault(true);
  layout->addLayout(buttons);
  resize(620, 300);

  // Answer hides before emitting, so a receiver that calls ShowProblems again leaves the window
  // open.
  connect(fix_, &QPushButton::clicked, this, [this] { Answer(&PreRunCheckWindow::FixRequested); });
  connect(skip_, &QPushButton::clicked, this,
          [this] { Answer(&PreRunCheckWindow::SkipRequested); });
  connect(cancel_, &QPushButton::clicked, this,
          [this] { Answer(&PreRunCheckWindow::CancelRequested); });
}

void PreRunCheckWindow::ShowProblems(const std::vector<jobs::TRunProblem>& problems,
                                     const jobs::TJobList& list) {
  problems_ = problems;
  list_->clear();
  std::set<int> rows;
  for (const jobs::TRunProblem& problem : problems) {
    // A row outside the job list gives an empty caption, so its line shows no file name but is
    // still counted in the heading.
    const std::string caption =
        problem.row >= 0 && problem.row < list.Count() ? list.Row(problem.row).Caption : "";
    auto* item = new QTreeWidgetItem(
        list_, {QString::fromStdString(std::filesystem::path(caption).filename().string()),
                QString::fromStdString(problem.text)});
    item->setToolTip(0, QString::fromStdString(caption));
    item->setToolTip(1, QString::fromStdString(problem.text));
    rows.insert(problem.row);
  }
  // The heading counts distinct rows, not problems: three problems on two files read "2 files
  // would not convert as they should:".
  heading_->setText(
      rows.size() == 1
          ? QStringLiteral("1 file would not convert as it should:")
          : QStringLiteral("%1 files would not convert as they should:").arg(rows.size()));
  SelectLine(list_, details_, 0);
  show();
  raise();
  activateWindow();
}

void PreRunCheckWindow::Answer(void (PreRunCheckWindow::*signal)()) {
  hide();
  // signal points to one of the three signal members; calling it through this emits that signal.
  emit(this->*signal)();
}

// Escape and closing the window arrive here and count as Cancel.
void PreRunCheckWindow::reject() {
  Answer(&PreRunCheckWindow::CancelRequested);
}

}  // namespace kestrel::ui
