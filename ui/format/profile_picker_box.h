// The profile picker of a window: the read-only format box showing the current profile's
// name, its arrow button, and the drop-down list of categories and profiles, which opens
// over the window next to the box. A left press anywhere else, or the program losing the
// focus, closes the list. Choosing a profile stores it as FormatName and FormatCode, or,
// in a dialog that stores on its Ok, only makes it the profile the box shows.
#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include "settings/ini_file.h"
#include "ui/format/picker_list_model.h"
#include "ui/format/picker_list_view.h"

namespace kestrel::ui {

enum class PickerChoice {
  kStored,    // a chosen profile is stored at once
  kEditOnly,  // a chosen profile is only shown (SetCurrentName, ProfileChosen)
};

class ProfilePickerBox : public QWidget {
  Q_OBJECT

 public:
  // The settings file must outlive the box.
  explicit ProfilePickerBox(settings::IniFile& settings, QWidget* parent = nullptr,
                            PickerChoice choice = PickerChoice::kStored);
  ~ProfilePickerBox() override;

  // Builds the list anew from the settings (category states), shows the current profile
  // (the stored FormatName, or in an edit-only box the name set last) in the format box
  // and selects its row.
  void Build();
  // Edit-only boxes: the profile the box shows until another is chosen.
  void SetCurrentName(const QString& name) { current_name_ = name; }

  QString Text() const { return format_box_->text(); }
  QLineEdit* FormatBox() const { return format_box_; }
  QToolButton* ArrowButton() const { return arrow_; }
  PickerListView* List() const { return list_; }
  const PickerListModel& Model() const { return model_; }

  bool ListVisible() const { return list_->isVisible(); }
  // Arrow button: closes an open list, else shows the current profile and opens the
  // list on its row.
  void ToggleFromArrow();
  // Press on the format box: closes an open list, else opens it on the current profile.
  void ToggleFromBox();
  void CloseList();

  // Writes every category's collapsed state to "lstformat"; false (with the reason in
  // the settings file's LastErrMsg) when the file cannot be written.
  bool SaveCategoryState();

 signals:
  // A profile row was chosen (and stored, unless the box is edit-only); the format box
  // then shows its name.
  void ProfileChosen(int code, const QString& name);
  // Storing the chosen profile failed; nothing changed.
  void StoreFailed(const QString& reason);
  // The format box's text changed (a profile chosen, or Build).
  void TextChanged(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OpenList(const QString& name);
  void PlaceList();
  void Choose(int row);
  bool IsPickerWidget(const QWidget* widget) const;
  QString CurrentName() const;

  settings::IniFile& settings_;
  PickerChoice choice_;
  QString current_name_;  // edit-only boxes
  PickerListModel model_;
  QLineEdit* format_box_;
  QToolButton* arrow_;
  PickerListView* list_;
};

}  // namespace kestrel::ui
