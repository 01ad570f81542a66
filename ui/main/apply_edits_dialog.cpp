/*
 * Builds one check box per edit group from a fixed table, with Ok disabled until a box is checked.
 * Groups() gathers the checked boxes' bits for the caller to apply.
 */
#include "ui/main/apply_edits_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "jobs/apply_edits.h"
#include "jobs/count_texts.h"

namespace kestrel::ui {
namespace {

// Pairs an edit-group bit with its label; the '&' marks the keyboard mnemonic letter.
struct GroupBox {
  unsigned group;
  const char* text;
};
constexpr std::array<GroupBox, 4> kGroups = {{
    {jobs::kEditCrop, "&Crop margins"},
    {jobs::kEditTrim, "&Trim (start and length)"},
    {jobs::kEditMarks, "Text and image &marks"},
    {jobs::kEditColour, "C&olour (brightness, contrast, saturation, exposure)"},
}};

}  // namespace

ApplyEditsDialog::ApplyEditsDialog(const QString& source, int targets, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Apply Edits to Checked Files"));
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(QString::fromStdString(jobs::ApplyEditsIntro(
                               source.toStdString(), static_cast<size_t>(targets))),
                           this);
  // Plain text shows a source name literally, even if it contains markup characters.
  intro->setTextFormat(Qt::PlainText);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  for (size_t i = 0; i < kGroups.size(); ++i) {
    // boxes_ follows kGroups order; both hold four entries.
    boxes_[i] = new QCheckBox(QString::fromLatin1(kGroups[i].text), this);
    layout->addWidget(boxes_[i]);
  }
  auto* note = new QLabel(QStringLiteral("Each file gets them fitted to its picture size and "
                                         "length; what cannot be copied is listed afterwards."),
                          this);
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  // Starts disabled since every box starts unchecked. Each toggle re-evaluates Groups(), so
  // unchecking the last box disables Ok again.
  ok_->setEnabled(false);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  for (QCheckBox* box : boxes_)
    connect(box, &QCheckBox::toggled, this, [this] { ok_->setEnabled(Groups() != 0); });
}

// Crop and colour checked give kEditCrop | kEditColour.
unsigned ApplyEditsDialog::Groups() const {
  unsigned groups = 0;
  for (size_t i = 0; i < kGroups.size(); ++i)
    if (boxes_[i]->isChecked()) groups |= kGroups[i].group;
  return groups;
}

// Matches a single bit exactly; a combined mask or an unknown bit gives nullptr.
QCheckBox* ApplyEditsDialog::Box(unsigned group) const {
  for (size_t i = 0; i < kGroups.size(); ++i)
    if (kGroups[i].group == group) return boxes_[i];
  return nullptr;
}

}  // namespace kestrel::ui
