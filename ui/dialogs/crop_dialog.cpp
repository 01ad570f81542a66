/*
 * Builds the crop dialog around a TCropEditor, which holds the crop and decides every change. The
 * spin boxes, the tracker's drags and the Reset and Default buttons each hand their input to the
 * editor; ShowEditor then copies the editor's margins and tracker rectangle back into the widgets.
 * The constructor opens the source, and only when the player reports the opened file's size does
 * PlaceArea give the editor an area and enable the controls. Ok writes the crop and zoom into the
 * job record after stopping playback.
 */
#include "ui/dialogs/crop_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "jobs/dialog_texts.h"
#include "medialib/text_utils.h"
#include "ui/dialogs/crop_preview.h"
#include "ui/dialogs/crop_tracker.h"
#include "ui/dialogs/edit_dialog_frame.h"
#include "ui/dialogs/preview_controls.h"
#include "ui/dialogs/preview_player.h"
#include "ui/dialogs/value_spin_box.h"

namespace kestrel::ui {
namespace {

using jobs::TCropSide;

// kSides and kSideNames line up by index with the spin box rows, so the box in row i edits side
// kSides[i].
constexpr TCropSide kSides[] = {TCropSide::kUp, TCropSide::kLeft, TCropSide::kDown,
                                TCropSide::kRight};
const char* const kSideNames[] = {"Up", "Left", "Down", "Right"};

// TIntRect's left, top, width and height map one to one onto QRect's constructor.
QRect ToQRect(const jobs::TIntRect& r) {
  return QRect(r.Left, r.Top, r.Width, r.Height);
}

}  // namespace

// surface_ wraps *preview_ and player_ uses renderer_. Both depend on members declared before them
// in the class, so those already exist when they are built.
CropDialog::CropDialog(jobs::TJobRow& row, std::string library_folder, QWidget* parent)
    : QDialog(parent),
      row_(row),
      preview_(new CropPreview(this)),
      surface_(*preview_),
      player_(std::make_unique<PreviewPlayer>(renderer_, std::move(library_folder))) {
  setWindowTitle(QStringLiteral("Crop"));
  // The renderer gets the record's effects before any picture is played.
  renderer_.SetEffects(jobs::ItemEffectsOf(row_.Record));
  // The tracker is a child covering the preview, so its coordinates are the preview's. It stays
  // hidden until the video's size gives an area.
  tracker_ = new CropTracker(preview_);
  tracker_->hide();
  controls_ = new PreviewControls(*player_, PreviewControls::TimeStyle::kClock, this);
  source_ = new QLabel(this);

  const EditDialogButtons buttons =
      LayOutEditDialog(this, {QStringLiteral("Source File:"), source_, preview_, false, controls_,
                              BuildCropTab(), QStringLiteral("Crop")});
  default_ = buttons.default_button;
  ok_ = buttons.ok;
  cancel_ = buttons.cancel;

  connect(tracker_, &CropTracker::Dragged, this, &CropDialog::TrackerDragged);
  connect(reset_, &QPushButton::clicked, this, &CropDialog::ResetCrop);
  connect(default_, &QPushButton::clicked, this, &CropDialog::ResetCrop);
  // Only the width and height are used here; the first argument is dropped.
  connect(player_.get(), &PreviewPlayer::FileOpened, this,
          [this](qint64, int width, int height) { PlaceArea(width, height); });
  // The source is opened last, once controls_ and the FileOpened connection exist.
  OpenSource();
}

CropDialog::~CropDialog() {
  player_.reset();  // its threads use the renderer and the preview
}

QWidget* CropDialog::BuildCropTab() {
  auto* page = new QWidget(this);
  auto* group = new QGroupBox(QStringLiteral("Crop Size"), page);
  auto* grid = new QGridLayout(group);
  for (int i = 0; i < 4; ++i) {
    auto* spin = new ValueSpinBox(group);
    // Stepping by 2 from 0 stays even, up to the even maximum of 99998.
    spin->setRange(0, 99998);
    spin->setSingleStep(2);  // source pixels, kept even
    spin->setSuffix(QStringLiteral(" px"));
    spin->setAccessibleName(QString::fromLatin1(kSideNames[i]));
    // The boxes stay disabled until PlaceArea finds an area to crop.
    spin->setEnabled(false);
    auto* label = new QLabel(QString::fromLatin1(kSideNames[i]), group);
    label->setBuddy(spin);
    grid->addWidget(label, i, 0);
    grid->addWidget(spin, i, 1);
    spins_[i] = spin;
    const TCropSide side = kSides[i];
    // side is captured by value, so each box reports its own side.
    connect(spin, &QSpinBox::valueChanged, this,
            [this, side](int value) { SpinChanged(side, value); });
  }
  reset_ = new QPushButton(QStringLiteral("Reset"), group);
  grid->addWidget(reset_, 4, 1);
  // The zoom list is kept for the record's sake but not shown: a conversion takes the
  // zoom mode from its profile.
  zoom_ = new QComboBox(page);
  zoom_->addItems({QStringLiteral("Full screen"), QStringLiteral("Letterbox")});
  // The list starts at the record's zoom, which accept passes back through ZoomFromList.
  zoom_->setCurrentIndex(jobs::ZoomListIndex(row_.Record.Zoom));
  zoom_->hide();
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(group);
  layout->addStretch(1);
  return page;
}

void CropDialog::OpenSource() {
  const std::string& path = row_.Record.SourceFile;
  source_->setText(QString::fromStdString(jobs::SourceLabelText(path)));
  source_->setToolTip(QString::fromStdString(path));
  // When opening fails, the playback controls are disabled with the player's error text and the
  // length label is left unset.
  if (!player_->Open(path, &surface_)) {
    controls_->DisablePlayback(player_->LastError());
    return;
  }
  controls_->LengthLabel()->setText(
      QString::fromStdString(FormatDecimalSeconds(std::max<std::int64_t>(player_->Duration(), 0))) +
      QStringLiteral(" Second"));
}

void CropDialog::PlaceArea(int video_width, int video_height) {
  // The editor gets the whole preview box and the video's size. Whether it then has an area
  // decides what happens below.
  editor_.Place({0, 0, CropPreview::kWidth, CropPreview::kHeight}, video_width, video_height);
  const bool cropping = editor_.HasArea();
  if (cropping) {
    const jobs::TIntRect fitted =
        jobs::FitRect(video_width, video_height, {0, 0, CropPreview::kWidth, CropPreview::kHeight});
    // From here on the preview draws every picture in this one fitted rectangle, instead of
    // fitting each picture by its own size.
    preview_->SetPictureRect(ToQRect(fitted));
    // The stored crop is what a conversion cuts: the boxes show it as it is.
    editor_.SetSourceMargins(jobs::StoredSourceMargins(row_.Record));
  }
  tracker_->setVisible(cropping);
  for (QSpinBox* spin : spins_) spin->setEnabled(cropping);
  // ShowEditor runs whether or not there is an area, so the boxes and the tracker always show the
  // editor's state.
  ShowEditor();
}

void CropDialog::ShowEditor() {
  const jobs::TCropMargins m = editor_.SourceMargins();
  const int values[] = {m.Up, m.Left, m.Down, m.Right};
  // showing_ stops SpinChanged from feeding these values back into the editor while they are being
  // set.
  showing_ = true;
  for (int i = 0; i < 4; ++i) spins_[i]->setValue(values[i]);
  showing_ = false;
  tracker_->SetRect(ToQRect(editor_.Tracker()));
}

void CropDialog::SpinChanged(TCropSide side, int value) {
  // The change is ignored while ShowEditor sets the boxes, and while there is no area. After the
  // editor takes the change, the boxes are set from the editor rather than from value.
  if (showing_ || !editor_.HasArea()) return;
  editor_.SpinChanged(side, value);
  ShowEditor();
}

void CropDialog::TrackerDragged(const QRect& proposed, unsigned edges) {
  // The proposed rectangle is only a request. The editor decides where the rectangle goes, and
  // ShowEditor moves the tracker there.
  if (!editor_.HasArea()) return;
  editor_.Drag({proposed.left(), proposed.top(), proposed.width(), proposed.height()}, edges);
  ShowEditor();
}

void CropDialog::ResetCrop() {
  if (!editor_.HasArea()) return;
  // Both Reset and Default lead here.
  editor_.Reset();
  ShowEditor();
}

void CropDialog::accept() {
  // The preview stops reading the record before it changes.
  player_->Stop(true);
  // Without a picture (no video, or the file did not play) there is nothing to measure
  // the margins against: the stored crop stays as it is.
  if (editor_.HasArea()) jobs::StoreCrop(editor_, row_.Record);
  // The zoom is written back even when there was no area to crop.
  row_.Record.Zoom = jobs::ZoomFromList(zoom_->currentIndex(), row_.Record.Zoom);
  QDialog::accept();
}

void CropDialog::done(int result) {
  // done runs however the dialog ends, so playback always stops. On Ok this comes after accept's
  // own Stop.
  player_->Stop(true);
  QDialog::done(result);
}

}  // namespace kestrel::ui
