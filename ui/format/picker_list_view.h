// The picker's drop-down list: the row under the mouse pointer becomes the current row; a
// press in the glyph column of a category row expands or collapses it, a press on a
// profile row chooses that profile, a press on a category's label does nothing; a
// double-click on a category row toggles it. Keys: Up and Down move, Return chooses or
// toggles, Right expands, Left collapses, Escape closes.
#pragma once

#include <QListView>

namespace kestrel::ui {

class PickerListModel;

class PickerListView : public QListView {
  Q_OBJECT

 public:
  explicit PickerListView(PickerListModel& model, QWidget* parent = nullptr);

  PickerListModel& Model() { return model_; }

 signals:
  void ProfileChosen(int row);
  void CloseRequested();

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Activate(int row);

  PickerListModel& model_;
};

}  // namespace kestrel::ui
