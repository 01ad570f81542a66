/*
 * Shows the progress of a conversion run in an application-modal dialog and turns every way of
 * leaving it into a cancel request. ShowTexts copies a jobs::TProgressTexts into the bar and the
 * five labels, ShowFinishedJob fills the bar, and Reset clears both and the end flag. The Cancel
 * button, Escape and closing the window all emit CancelRequested until CloseAtRunEnd marks the run
 * as ended and hides the window.
 */
#include "ui/main/run_progress_dialog.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrel::ui {

RunProgressDialog::RunProgressDialog(QWidget* parent)
    : QDialog(parent),
      bar_(new QProgressBar(this)),
      current_time_(new QLabel(this)),
      length_(new QLabel(this)),
      file_size_(new QLabel(this)),
      progress_(new QLabel(this)),
      file_(new QLabel(this)),
      cancel_(new QPushButton(QStringLiteral("&Cancel"), this)) {
  setWindowTitle(QStringLiteral("Converting"));
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  auto* texts = new QFormLayout;
  texts->addRow(QStringLiteral("File:"), file_);
  texts->addRow(QStringLiteral("Progress:"), progress_);
  texts->addRow(QStringLiteral("Current Time:"), current_time_);
  texts->addRow(QStringLiteral("Length:"), length_);
  texts->addRow(QStringLiteral("File Size:"), file_size_);
  layout->addLayout(texts);
  bar_->setRange(0, 100);
  bar_->setAccessibleName(QStringLiteral("Conversion progress"));
  layout->addWidget(bar_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  // Plain text, so a file name that contains markup characters shows exactly as written.
  file_->setTextFormat(Qt::PlainText);
  file_->setMinimumWidth(360);
  connect(cancel_, &QPushButton::clicked, this, &RunProgressDialog::CancelRequested);
  // The dialog starts with an empty bar and empty labels, as it does after each Reset.
  Reset();
}

void RunProgressDialog::Reset() {
  run_ended_ = false;
  bar_->setValue(0);
  for (QLabel* label : {current_time_, length_, file_size_, progress_, file_}) label->clear();
}

void RunProgressDialog::ShowTexts(const jobs::TProgressTexts& texts) {
  bar_->setValue(texts.percent);
  current_time_->setText(QString::fromStdString(texts.current_time));
  length_->setText(QString::fromStdString(texts.length));
  file_size_->setText(QString::fromStdString(texts.file_size));
  progress_->setText(QString::fromStdString(texts.progress));
  file_->setText(QString::fromStdString(texts.file));
}

void RunProgressDialog::ShowFinishedJob() {
  bar_->setValue(100);
}

void RunProgressDialog::CloseAtRunEnd() {
  run_ended_ = true;
  hide();
}

void RunProgressDialog::closeEvent(QCloseEvent* event) {
  // Once CloseAtRunEnd has run, a close is no longer a cancel; Reset arms the cancel again for the
  // next run.
  if (!run_ended_) emit CancelRequested();
  event->accept();
}

// Escape cancels as the Cancel button does.
void RunProgressDialog::reject() {
  // QDialog::reject is not called, so the window stays open after Escape; only CloseAtRunEnd hides
  // it.
  emit CancelRequested();
}

}  // namespace kestrel::ui
