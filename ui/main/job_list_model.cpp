/*
 * Shows a jobs::TJobList, held by reference and never copied, as a five-column table for Qt views.
 * data answers each role from one row in a fixed order of precedence: check state, result,
 * tooltips, colour, then display text. Changes to the list's rows go through AddProbed,
 * RemoveSelected, Clear and Restore, which wrap the list's own call in Qt's insert, remove or
 * reset notices and keep changing_ true meanwhile. Changes made to rows directly in the list are
 * announced afterwards with ChecksChanged, DestinationsChanged or RowChanged.
 */
#include "ui/main/job_list_model.h"

#include <QColor>
#include <QStringList>
#include <map>

#include "jobs/count_texts.h"
#include "jobs/run_report.h"

namespace kestrel::ui {
namespace {

// "Failed: the reason"; a reason that names the result already stands alone ("Stopped at
// 0:00:57 of 0:01:00 — kept as partial file").
QString ResultTip(const jobs::TJobRow& row) {
  // Starts from the result's name with its first letter upper-cased, so it can be matched against
  // the start of the reason below.
  QString tip = QString::fromStdString(jobs::ResultName(row.Result));
  if (!tip.isEmpty()) tip[0] = tip[0].toUpper();
  const QString reason = QString::fromStdString(row.ResultReason);
  // A reason that already begins with that capitalised name and a space is given whole, so the
  // name never appears twice; an empty reason leaves the bare name.
  if (reason.startsWith(tip + QLatin1Char(' '))) return reason;
  if (!reason.isEmpty()) tip += QStringLiteral(": ") + reason;
  return tip;
}

}  // namespace

JobListModel::JobListModel(jobs::TJobList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

int JobListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : list_.Count();
}

int JobListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant JobListModel::data(const QModelIndex& index, int role) const {
  // An index past the list's current size gives an empty value rather than reading a row that is
  // gone.
  if (!index.isValid() || index.row() >= list_.Count()) return {};
  const jobs::TJobRow& row = list_.Row(index.row());
  if (role == Qt::CheckStateRole && index.column() == kSource)
    return row.Checked ? Qt::Checked : Qt::Unchecked;
  if (index.column() == kProgress && role == kResultRole) return static_cast<int>(row.Result);
  // On "Progress" the result tooltip is tested before the missing-source tooltip, so a row with a
  // result shows its result there even when its source is missing.
  if (index.column() == kProgress && role == Qt::ToolTipRole &&
      row.Result != jobs::TJobResult::kNone)
    return ResultTip(row);
  // Every column of a missing row is red; the invalid value for the others makes the delegate fall
  // back to black.
  if (role == Qt::ForegroundRole) return row.Missing ? QColor(0xB0, 0x20, 0x20) : QVariant();
  // "Destination File" is left out so that its tooltip still shows the full destination path
  // below.
  if (row.Missing && role == Qt::ToolTipRole && index.column() != kDestination)
    return QStringLiteral("The source file is missing: %1")
        .arg(QString::fromStdString(row.Caption));
  // Display and tooltip share the switch, so each cell's tooltip repeats its text except in
  // "Destination File".
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case kSource:
      return QString::fromStdString(row.Caption);
    case kLength:
      return QString::fromStdString(jobs::LengthColumnText(row.LengthText));
    case kTrimmedLength:
      return QString::fromStdString(jobs::LengthColumnText(row.TrimmedLengthText));
    case kDestination:
      // The tooltip shows the record's full destination file, the cell the shorter display text.
      return QString::fromStdString(role == Qt::ToolTipRole ? row.Record.DestFile
                                                            : row.DestFileText);
    case kProgress:
      // "Missing" fills only an empty progress text, so any text from a run takes its place.
      if (row.Missing && row.ProgressText.empty()) return QStringLiteral("Missing");
      return QString::fromStdString(row.ProgressText);
    default:
      return {};
  }
}

bool JobListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the check state of the source column can be set; every other edit is refused.
  if (role != Qt::CheckStateRole || index.column() != kSource || index.row() >= list_.Count())
    return false;
  // Any value other than Qt::Checked unchecks the row.
  list_.Row(index.row()).Checked = value.toInt() == Qt::Checked;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const QStringList headers = {
      QStringLiteral("Source"), QStringLiteral("Length"), QStringLiteral("Trimmed Length"),
      QStringLiteral("Destination File"), QStringLiteral("Progress")};
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // A section past the five captions gives an empty string, not an out-of-range read.
  return headers.value(section);
}

Qt::ItemFlags JobListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Only the source column is checkable; the click is handled by the row delegate's editorEvent,
  // not by an editor.
  if (index.column() == kSource) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

jobs::TAddReport JobListModel::AddProbed(const std::vector<jobs::TProbedFile>& probed,
                                         settings::IniFile& settings,
                                         const settings::IniFile& catalogue) {
  std::vector<std::string> files;
  std::map<std::string, jobs::TProbeResult> results;
  int expected = 0;
  for (const jobs::TProbedFile& file : probed) {
    // The first entry for a path wins and later duplicates are skipped: probing a, b, a with a
    // valid and new gives files {a, b}.
    if (results.count(file.file)) continue;
    files.push_back(file.file);
    results[file.file] = file.result;
    // expected counts only valid results for paths not yet listed; in the example above it is 1,
    // so rows before to before are announced.
    if (file.result.ok && !list_.Contains(file.file)) ++expected;
  }
  const int before = list_.Count();
  // Set before the insert notice, so a view moving its current row meanwhile can tell it is not
  // the user's choice.
  changing_ = true;
  if (expected > 0) beginInsertRows({}, before, before + expected - 1);
  jobs::TAddReport report = list_.Add(files, settings, catalogue,
                                      [&](const std::string& file) { return results.at(file); });
  // endInsertRows must pair with the beginInsertRows above, so it runs under the same test.
  if (expected > 0) endInsertRows();
  if (list_.Count() - before != expected) {  // a file turned into a folder meanwhile
    // A reset makes views re-read the whole list when the rows added differ from those announced.
    beginResetModel();
    endResetModel();
  }
  changing_ = false;
  return report;
}

bool JobListModel::RemoveSelected() {
  const int row = list_.Selected();
  // Only the list's own selected row is removed; no selection (a negative row) or an out-of-range
  // row gives false and no notice.
  if (row < 0 || row >= list_.Count()) return false;
  changing_ = true;
  // Views are told before list_.Remove so they still see the row as it goes.
  beginRemoveRows({}, row, row);
  list_.Remove();
  endRemoveRows();
  changing_ = false;
  return true;
}

void JobListModel::Clear() {
  changing_ = true;
  beginResetModel();
  list_.Clear();
  endResetModel();
  changing_ = false;
}

void JobListModel::Restore(std::vector<jobs::TJobRow> rows, int selected) {
  changing_ = true;
  beginResetModel();
  list_.Restore(std::move(rows), selected);
  endResetModel();
  changing_ = false;
}

void JobListModel::ChecksChanged() {
  if (list_.Empty()) return;
  // Only the check boxes of the first column are named, with only the check state role.
  emit dataChanged(index(0, kSource), index(list_.Count() - 1, kSource), {Qt::CheckStateRole});
}

void JobListModel::DestinationsChanged() {
  if (list_.Empty()) return;
  // No roles named, so views take every role of the column as changed.
  emit dataChanged(index(0, kDestination), index(list_.Count() - 1, kDestination));
}

// A row outside the list is ignored; otherwise all its columns are announced.
void JobListModel::RowChanged(int row) {
  if (row < 0 || row >= list_.Count()) return;
  emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

}  // namespace kestrel::ui
