/*
 * Keeps the drop-down list hidden until opened. Opening moves it onto the window's contents (a
 * main window's central widget) and places it by the format box. While open, the box filters every
 * application event so a press elsewhere or deactivation closes the list; CloseList and the
 * destructor remove that filter. The current name is the stored FormatName, or current_name_ in an
 * edit-only box. Choosing a row stores it or only remembers it, then closes the list and emits
 * ProfileChosen.
 */
#include "ui/format/profile_picker_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMouseEvent>

#include "settings/settings_keys.h"
#include "ui/format/picker_row_delegate.h"

namespace kestrel::ui {

// model_ is declared before list_, so it already exists when the list view is built on it.
ProfilePickerBox::ProfilePickerBox(settings::IniFile& settings, QWidget* parent,
                                   PickerChoice choice)
    : QWidget(parent),
      settings_(settings),
      choice_(choice),
      format_box_(new QLineEdit(this)),
      arrow_(new QToolButton(this)),
      list_(new PickerListView(model_, this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The read-only line edit acts as a button: the event filter turns its presses and keys into
  // toggles.
  format_box_->setReadOnly(true);
  format_box_->setMinimumWidth(316);
  format_box_->setTextMargins(4, 2, 0, 0);
  format_box_->setCursor(Qt::ArrowCursor);
  format_box_->setFocusPolicy(Qt::StrongFocus);
  format_box_->setAccessibleName(QStringLiteral("Output format"));
  format_box_->installEventFilter(this);
  arrow_->setArrowType(Qt::DownArrow);
  arrow_->setAccessibleName(QStringLiteral("Show output formats"));
  // Without focus, the arrow leaves the keyboard focus on the format box.
  arrow_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(format_box_, 1);
  layout->addWidget(arrow_);
  list_->hide();
  connect(arrow_, &QToolButton::clicked, this, &ProfilePickerBox::ToggleFromArrow);
  connect(list_, &PickerListView::ProfileChosen, this, &ProfilePickerBox::Choose);
  connect(list_, &PickerListView::CloseRequested, this, &ProfilePickerBox::CloseList);
  // Fires on every setText below (Build, ToggleFromArrow, Choose) as well as on any other text
  // change.
  connect(format_box_, &QLineEdit::textChanged, this, &ProfilePickerBox::TextChanged);
}

ProfilePickerBox::~ProfilePickerBox() {
  // Covers a box destroyed while its list is open, when the application-wide filter is still
  // installed.
  qApp->removeEventFilter(this);
}

QString ProfilePickerBox::CurrentName() const {
  if (choice_ == PickerChoice::kEditOnly) return current_name_;
  return QString::fromStdString(
      settings::ReadFormatName(settings_, settings::FormatNameReader::kPicker));
}

void ProfilePickerBox::Build() {
  // Closed first, since the rebuild resets rows under an open list. A name with no row gives -1,
  // an invalid index, which clears the current row.
  CloseList();
  model_.Rebuild(settings_);
  const QString name = CurrentName();
  format_box_->setText(name);
  list_->setCurrentIndex(model_.index(model_.SelectByName(name)));
}

void ProfilePickerBox::ToggleFromArrow() {
  if (ListVisible()) {
    CloseList();
    return;
  }
  const QString name = CurrentName();
  // Unlike ToggleFromBox, this also resets the shown text to the current name.
  format_box_->setText(name);
  OpenList(name);
}

void ProfilePickerBox::ToggleFromBox() {
  if (ListVisible()) {
    CloseList();
    return;
  }
  OpenList(CurrentName());
}

void ProfilePickerBox::OpenList(const QString& name) {
  const int row = model_.SelectByName(name);
  list_->setCurrentIndex(model_.index(row));
  // Over the window's contents (below a main window's menu bar).
  QWidget* host = window();
  // The list is kept out of the menu bar by using the central widget when there is one.
  if (auto* main = qobject_cast<QMainWindow*>(host); main && main->centralWidget())
    host = main->centralWidget();
  // setParent hides the widget, so it is done only when needed and before show.
  if (list_->parentWidget() != host) list_->setParent(host);
  PlaceList();
  list_->show();
  list_->raise();
  if (row >= 0) list_->scrollTo(model_.index(row), QAbstractItemView::PositionAtCenter);
  list_->setFocus(Qt::PopupFocusReason);
  // From here every event in the application passes through eventFilter until CloseList.
  qApp->installEventFilter(this);
}

// Below the box when it fits there, else above it, else on the roomier side.
void ProfilePickerBox::PlaceList() {
  QWidget* host = list_->parentWidget();
  const int rows = model_.rowCount();
  // The height rule counts rows of 20 pixels; a larger font makes the rows taller.
  const int row_height = std::max(kPickerRowHeight, list_->sizeHintForRow(0));
  // The rule height is scaled by the real row height: a rule height of 200 with 24-pixel rows
  // gives 240.
  const int wanted = settings::DropDownListHeight(rows) * row_height / kPickerRowHeight;
  const QRect box(mapTo(host, QPoint(0, 0)), size());
  const int below = host->height() - box.bottom() - 1;
  const int above = box.top();
  int height = wanted;
  int top = box.bottom() + 1;
  // With wanted 300, 200 free below and 150 above, the list goes below at 200. With 250 above it
  // goes above at 250, ending at the box's top.
  if (wanted > below) {
    if (wanted <= above || above > below) {
      height = std::min(wanted, above);
      top = box.top() - height;
    } else {
      height = below;
    }
  }
  // The list is at least 360 wide even under a narrower box.
  list_->setGeometry(box.left(), top, std::max(box.width(), 360), height);
}

void ProfilePickerBox::CloseList() {
  // The early return keeps a second close from refocusing the box.
  if (!list_->isVisible()) return;
  qApp->removeEventFilter(this);
  list_->hide();
  // The box may be hidden, for example while its dialog closes; focusing it then is skipped.
  if (format_box_->isVisible()) format_box_->setFocus(Qt::PopupFocusReason);
}

void ProfilePickerBox::Choose(int row) {
  const settings::PickerRow* picked = model_.RowAt(row);
  if (!picked || !picked->info.IsProfile) return;
  // On failure the list stays open and the shown name is unchanged.
  if (choice_ == PickerChoice::kStored && !model_.Picker().ChooseProfile(row, settings_)) {
    emit StoreFailed(QString::fromStdString(settings_.LastErrMsg()));
    return;
  }
  const QString name = QString::fromStdString(picked->text);
  current_name_ = name;
  const int code = picked->info.Code;
  CloseList();
  // The list is closed before the signal, and the text is set after it, so TextChanged follows
  // ProfileChosen.
  emit ProfileChosen(code, name);
  format_box_->setText(name);
}

bool ProfilePickerBox::SaveCategoryState() {
  return model_.Picker().SaveCategoryState(settings_);
}

bool ProfilePickerBox::IsPickerWidget(const QWidget* widget) const {
  // Walking up the parents counts presses on the list's viewport or scroll bars as inside.
  for (; widget; widget = widget->parentWidget())
    if (widget == list_ || widget == arrow_ || widget == format_box_) return true;
  return false;
}

bool ProfilePickerBox::eventFilter(QObject* watched, QEvent* event) {
  // The format box's own clicks and keys are consumed, so the line edit never selects text or
  // moves a caret.
  if (watched == format_box_) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      ToggleFromBox();
      return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
      // The second click of a double-click arrives here, not as a press, so it leaves open the
      // list the first click opened.
      if (!ListVisible()) ToggleFromArrow();
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Down || key == Qt::Key_Space || key == Qt::Key_F4) {
        ToggleFromBox();
        return true;
      }
    }
  }
  if (!list_->isVisible()) return false;
  if (event->type() == QEvent::ApplicationDeactivate) {
    CloseList();
  } else if (event->type() == QEvent::MouseButtonPress &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
             watched->isWidgetType() && !IsPickerWidget(static_cast<QWidget*>(watched))) {
    CloseList();
  }
  return false;
}

}  // namespace kestrel::ui
