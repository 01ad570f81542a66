/*
 * Presents a settings::ProfilePicker's flat list of category and profile rows as a Qt list model.
 * Counts and texts are read straight from the picker. Each change to the rows is bracketed by the
 * matching begin/end calls so attached views stay in step.
 */
#include "ui/format/picker_list_model.h"

namespace kestrel::ui {

PickerListModel::PickerListModel(QObject* parent) : QAbstractListModel(parent) {}

int PickerListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has rows.
  return parent.isValid() ? 0 : picker_.RowCount();
}

// Null for any row outside the list, including -1 from an invalid index; callers test for null
// instead of checking bounds themselves.
const settings::PickerRow* PickerListModel::RowAt(int row) const {
  if (row < 0 || row >= picker_.RowCount()) return nullptr;
  return &picker_.Rows()[static_cast<size_t>(row)];
}

QVariant PickerListModel::data(const QModelIndex& index, int role) const {
  const settings::PickerRow* row = RowAt(index.row());
  if (!row) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
    return QString::fromStdString(row->text);
  return {};
}

void PickerListModel::Rebuild(const settings::IniFile& settings) {
  beginResetModel();
  picker_.Build(settings);
  endResetModel();
}

bool PickerListModel::Expand(int row) {
  const settings::PickerRow* category = RowAt(row);
  if (!category || !category->info.IsCategory || !category->info.Collapsed) return false;
  // The insert range must be announced before picker_.Expand runs. It is the count of non-empty
  // names in the category's name-table row, so 3 names under row 4 announce rows 5 to 7.
  int count = 0;
  for (int p = 0; p < settings::kNameTableSize; ++p)
    if (!picker_.NameAt(category->info.NameRow, p).empty()) ++count;
  if (count > 0) beginInsertRows({}, row + 1, row + count);
  picker_.Expand(row);
  if (count > 0) endInsertRows();
  // Repaints the category row so its glyph switches.
  emit dataChanged(index(row), index(row));
  return true;
}

bool PickerListModel::Collapse(int row) {
  const settings::PickerRow* category = RowAt(row);
  if (!category || !category->info.IsCategory || category->info.Collapsed) return false;
  int end = row + 1;
  while (RowAt(end) && RowAt(end)->info.IsProfile) ++end;
  const int count = end - row - 1;
  if (count > 0) beginRemoveRows({}, row + 1, end - 1);
  picker_.Collapse(row);
  if (count > 0) endRemoveRows();
  emit dataChanged(index(row), index(row));
  return true;
}

bool PickerListModel::Toggle(int row) {
  const settings::PickerRow* category = RowAt(row);
  if (!category || !category->info.IsCategory) return false;
  return category->info.Collapsed ? Expand(row) : Collapse(row);
}

int PickerListModel::SelectByName(const QString& name) {
  return picker_.SelectByName(name.toStdString());
}

}  // namespace kestrel::ui
