// The small dialog of "Apply Edits to Checked Files...": one check box per group of a
// job's edits (crop, trim, marks, colour), all off at first; Ok copies the chosen groups
// and is enabled once one is chosen.
#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QPushButton;

namespace kestrel::ui {

class ApplyEditsDialog : public QDialog {
  Q_OBJECT

 public:
  // `source` names the job whose edits are copied, `targets` how many jobs get them.
  ApplyEditsDialog(const QString& source, int targets, QWidget* parent = nullptr);

  // jobs::TEditGroup bits of the boxes checked.
  unsigned Groups() const;
  QCheckBox* Box(unsigned group) const;
  QPushButton* OkButton() const { return ok_; }

 private:
  std::array<QCheckBox*, 4> boxes_{};
  QPushButton* ok_ = nullptr;
};

}  // namespace kestrel::ui
