// A list of files with one long text each (a problem, a reason) shows them cut to its
// columns; a label under it shows the current line whole and wrapped: the file's full path
// (the first column's tooltip) and the text (the last column's tooltip).
#pragma once

class QLabel;
class QTreeWidget;

namespace kestrel::ui {

// Makes `details` follow the current line of `list`.
void FollowCurrentLine(QTreeWidget* list, QLabel* details);
// Makes line `index` current (after the list was filled again) and shows it.
void SelectLine(QTreeWidget* list, QLabel* details, int index);

}  // namespace kestrel::ui
