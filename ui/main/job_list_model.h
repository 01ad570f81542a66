// The job list (jobs::TJobList) as a Qt table model: one row per job, the columns
// "Source", "Length", "Trimmed Length", "Destination File" and "Progress", the check box
// in the first column. A job whose source was missing when its list was restored shows
// "Missing" in "Progress", in red. The list is changed through this model, so that views hear of
// it.
#pragma once

#include <QAbstractTableModel>

#include "jobs/job_list.h"
#include "jobs/probe_queue.h"

namespace kestrel::ui {

class JobListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kSource, kLength, kTrimmedLength, kDestination, kProgress, kColumnCount };
  // The "Progress" column's result of the row's last run (jobs::TJobResult as int); its
  // tooltip names the result and the reason.
  static constexpr int kResultRole = Qt::UserRole + 1;

  explicit JobListModel(jobs::TJobList& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  jobs::TJobList& List() { return list_; }
  // True while rows are being added or removed: views move their current row then, which
  // must not be taken as the user's choice of row.
  bool Changing() const { return changing_; }

  // Adds probed files at the end of the list (jobs::TJobList::Add with their results).
  jobs::TAddReport AddProbed(const std::vector<jobs::TProbedFile>& probed,
                             settings::IniFile& settings, const settings::IniFile& catalogue);
  bool RemoveSelected();
  void Clear();
  // A saved list in place of the rows (jobs::TJobList::Restore).
  void Restore(std::vector<jobs::TJobRow> rows, int selected);
  // After the list's check boxes, texts or records changed behind the model.
  void ChecksChanged();
  void RowChanged(int row);
  // After the rows' destinations were named anew.
  void DestinationsChanged();

 private:
  jobs::TJobList& list_;
  bool changing_ = false;
};

}  // namespace kestrel::ui
