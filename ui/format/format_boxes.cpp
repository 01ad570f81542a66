/*
 * Shows a format panel's video and audio settings as two groups of combo boxes and passes what is
 * picked or typed back to the panel. Each box is made once, kept by its panel box, and ShowBox
 * redraws it from the panel's state under a signal blocker. Choosing an item or leaving a typed
 * box either goes to the panel at once, or is a selection followed by a check, as storing_ says;
 * then the box is redrawn, the panel's messages are shown and Changed is emitted. Typed boxes pass
 * through an event filter that screens keys and treats Return or losing focus as leaving.
 */
#include "ui/format/format_boxes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "ui/common/dialog_service.h"
#include "ui/format/setting_item_delegate.h"

namespace kestrel::ui {

using jobs::TPanelBox;

namespace {

struct BoxLabel {
  TPanelBox box;
  const char* label;
};

// The label shown beside each box, in the order the boxes are laid out.
constexpr BoxLabel kVideoLabels[] = {
    {TPanelBox::kVideoSize, "Frame Size:"},
    {TPanelBox::kVideoEncoder, "Encoder:"},
    {TPanelBox::kVideoBitRate, "Bit Rate (kb/s):"},
    {TPanelBox::kFrameRate, "Frame Rate (fps):"},
    {TPanelBox::kZoom, "Zoom:"},
};
constexpr BoxLabel kAudioLabels[] = {
    {TPanelBox::kSampleRate, "Sample Rate (Hz):"},
    {TPanelBox::kAudioEncoder, "Encoder:"},
    {TPanelBox::kAudioBitRate, "Bit Rate (kb/s):"},
    {TPanelBox::kChannel, "Channels:"},
    {TPanelBox::kVolume, "Volume:"},
};

QStringList ItemsOf(const jobs::TPanelBoxState& state) {
  QStringList items;
  for (const std::string& item : state.items) items << QString::fromStdString(item);
  return items;
}

QStringList ItemsOf(const QComboBox& combo) {
  QStringList items;
  for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
  return items;
}

}  // namespace

FormatBoxes::FormatBoxes(jobs::TFormatPanel& panel, BoxStoring storing, QWidget* parent)
    : QWidget(parent),
      panel_(panel),
      storing_(storing),
      video_(new QGroupBox(QStringLiteral("Video Options"), this)),
      audio_(new QGroupBox(QStringLiteral("Audio Options"), this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(video_, 1);
  layout->addWidget(audio_, 1);
  auto fill = [this](QGroupBox* group, const BoxLabel* labels, size_t count) {
    auto* grid = new QGridLayout(group);
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(4);
    for (size_t i = 0; i < count; ++i) {
      // The panel's own name for the box becomes its accessible name.
      const std::string_view name = jobs::BoxName(labels[i].box);
      QComboBox* combo =
          MakeBox(labels[i].box, QString::fromLatin1(name.data(), static_cast<int>(name.size())));
      auto* label = new QLabel(QString::fromLatin1(labels[i].label), group);
      label->setBuddy(combo);
      grid->addWidget(label, static_cast<int>(i), 0);
      grid->addWidget(combo, static_cast<int>(i), 1);
    }
  };
  fill(video_, kVideoLabels, std::size(kVideoLabels));
  fill(audio_, kAudioLabels, std::size(kAudioLabels));
  // Runs once all ten boxes exist, since Refresh reaches every panel box.
  Refresh();
}

QComboBox* FormatBoxes::MakeBox(TPanelBox box, const QString& accessible_name) {
  auto* combo = new QComboBox(this);
  combo->setAccessibleName(accessible_name);
  combo->setItemDelegate(new SettingItemDelegate(combo));
  combo->setMinimumContentsLength(8);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  if (jobs::IsTypedBox(box)) {
    combo->setEditable(true);
    // Typed text is never added to the list as a new item.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);  // typed text stays as typed, key by key
    combo->installEventFilter(this);
    connect(combo->lineEdit(), &QLineEdit::textEdited, this,
            [this, box](const QString& text) { panel_.SetText(box, text.toStdString()); });
  }
  connect(combo, &QComboBox::activated, this, [this, box](int index) { Chosen(box, index); });
  // Indexed by the box's enum value, which Box and BoxOf depend on.
  boxes_[static_cast<size_t>(box)] = combo;
  return combo;
}

void FormatBoxes::Refresh() {
  for (TPanelBox box : jobs::kPanelBoxes) ShowBox(box);
}

void FormatBoxes::ShowBox(TPanelBox box) {
  const jobs::TPanelBoxState& state = panel_.Box(box);
  QComboBox* combo = Box(box);
  // The blocker keeps the rebuild below from raising the box's signals.
  const QSignalBlocker block(combo);
  const QStringList items = ItemsOf(state);
  // The list is rebuilt only when its items differ, so an unchanged list keeps its state.
  if (ItemsOf(*combo) != items) {
    combo->clear();
    combo->addItems(items);
  }
  // An index that is not one of the items shows no selection.
  combo->setCurrentIndex(state.HasItem(state.index) ? state.index : -1);
  if (combo->isEditable()) combo->setEditText(QString::fromStdString(state.text));
  // At least 1, so an empty list still has a valid height.
  combo->setMaxVisibleItems(std::max(1, static_cast<int>(items.size())));
  combo->setEnabled(state.enabled);
}

bool FormatBoxes::ShowMessages(const std::vector<jobs::TPanelMessage>& messages) {
  bool clean = true;
  for (const jobs::TPanelMessage& message : messages) {
    // Any error makes the result false, and every message is still shown.
    clean = clean && !message.error;
    ShowMessage(this, QString::fromStdString(message.title), QString::fromStdString(message.text),
                message.error ? MessageIcon::kError : MessageIcon::kNone);
  }
  return clean;
}

void FormatBoxes::Chosen(TPanelBox box, int index) {
  std::vector<jobs::TPanelMessage> messages;
  if (storing_ == BoxStoring::kAtOnce) {
    messages = panel_.Choose(box, index).messages;
  } else {
    panel_.SelectItem(box, index);
    // The frame size is left out of this check when an item is picked.
    if (jobs::IsTypedBox(box) && box != TPanelBox::kVideoSize) panel_.CheckTyped(box, messages);
  }
  ShowBox(box);
  ShowMessages(messages);
  emit Changed(box);
}

void FormatBoxes::Left(TPanelBox box) {
  // leaving_ stops a nested call while this one shows its messages, and a disabled box is never
  // left.
  if (leaving_ || !Box(box)->isEnabled()) return;
  leaving_ = true;
  // The panel takes the box's text before it is checked or stored.
  panel_.SetText(box, Box(box)->currentText().toStdString());
  std::vector<jobs::TPanelMessage> messages;
  if (storing_ == BoxStoring::kAtOnce) {
    messages = panel_.Leave(box).messages;
  } else {
    panel_.CheckTyped(box, messages);
  }
  ShowBox(box);
  ShowMessages(messages);
  leaving_ = false;
  emit Changed(box);
}

bool FormatBoxes::FilterKey(TPanelBox box, QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Return is consumed so the dialog's default button is not pressed as well.
    Left(box);
    return true;
  }
  const QString text = event->text();
  if (text.isEmpty()) return false;
  // Control with a key is a shortcut (paste, undo, select all), never typing.
  if (event->modifiers() & Qt::ControlModifier) return false;
  const char32_t key = text.front().unicode();
  if (key < 0x20 && key != jobs::kBackspaceKey) return false;  // Tab, Escape, Ctrl+letter
  if (key == 0x7F) return false;                               // Delete
  const std::string current = Box(box)->currentText().toStdString();
  const jobs::TKeyVerdict verdict = box == TPanelBox::kVideoSize
                                        ? jobs::FilterFrameSizeKey(current, key)
                                        : jobs::FilterNumberKey(key);
  if (verdict == jobs::TKeyVerdict::kAccept) return false;
  QApplication::beep();
  // A refused key beeps, and only some refusals also show a message; either way the key is
  // consumed.
  if (verdict == jobs::TKeyVerdict::kRefuseWithMessage)
    ShowMessage(this, QString(), QString::fromLatin1(jobs::kNumbersOnlyText.data()));
  return true;
}

TPanelBox FormatBoxes::BoxOf(const QObject* object) const {
  for (TPanelBox box : jobs::kPanelBoxes)
    if (Box(box) == object) return box;
  // An object that is not one of the boxes gives kZoom, which eventFilter then tests with
  // IsTypedBox.
  return TPanelBox::kZoom;
}

bool FormatBoxes::eventFilter(QObject* watched, QEvent* event) {
  const TPanelBox box = BoxOf(watched);
  // Events of a box that cannot be typed in pass through untouched.
  if (!jobs::IsTypedBox(box)) return false;
  if (event->type() == QEvent::KeyPress) return FilterKey(box, static_cast<QKeyEvent*>(event));
  if (event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Opening the box's own list or switching to another program is not leaving it.
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) Left(box);
  }
  // Focus-out events still reach the box after Left has run.
  return false;
}

}  // namespace kestrel::ui
