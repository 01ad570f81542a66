// The rows of a profile picker (settings::ProfilePicker) as a Qt list model. Expanding and
// collapsing go through this model so that views hear of every row inserted or removed.
#pragma once

#include <QAbstractListModel>

#include "settings/ini_file.h"
#include "settings/profile_picker.h"

namespace kestrel::ui {

class PickerListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit PickerListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  const settings::ProfilePicker& Picker() const { return picker_; }
  const settings::PickerRow* RowAt(int row) const;

  // Builds the rows anew from the picker table and the "lstformat" states.
  void Rebuild(const settings::IniFile& settings);
  // A category row's profile rows are shown or hidden; false for any other row.
  bool Toggle(int row);
  bool Expand(int row);
  bool Collapse(int row);
  // The first row whose text equals the trimmed name ignoring case, or -1.
  int SelectByName(const QString& name);

 private:
  settings::ProfilePicker picker_;
};

}  // namespace kestrel::ui
