// The job list's view: a report of the jobs with whole-row selection. It takes files and
// folders dropped from a file manager, opens the list menu on a right click, removes the
// selected job with Delete, flips its check box with Space, and asks for a preview on a
// double-click or Return.
#pragma once

#include <QStringList>
#include <QTreeView>

class QMimeData;

namespace kestrel::ui {

class JobListModel;

// The local files and folders a drag carries (empty for anything else).
QStringList DroppedLocalFiles(const QMimeData* data);

class JobListView : public QTreeView {
  Q_OBJECT

 public:
  explicit JobListView(JobListModel& model, QWidget* parent = nullptr);

 signals:
  void FilesDropped(const QStringList& paths);
  void MenuRequested(const QPoint& global_position);
  void RemoveRequested();
  void PreviewRequested(int row);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  JobListModel& model_;
};

}  // namespace kestrel::ui
