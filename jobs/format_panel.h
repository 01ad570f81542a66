// The format panel as a model: the ten setting boxes of the current profile (their items,
// selection, text and enabled state), loaded from the catalogue and the settings file,
// with the edits a user makes, the checks of the typed boxes, what each box stores, and
// the Default step. The main window's panel stores every change at once (Choose, Leave,
// Default); the format settings dialog edits the same boxes and stores them on its Ok
// (EntriesOf). Windows only show a model and forward the user's actions to it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/format_panel_checks.h"
#include "settings/ini_file.h"
#include "settings/profile_keys.h"

namespace kestrel::jobs {

enum class TPanelBox {
  kVideoSize,  // typed: "320x240" or "as source"
  kVideoEncoder,
  kVideoBitRate,  // typed
  kFrameRate,
  kZoom,        // no catalogue list: the three zoom modes
  kSampleRate,  // typed
  kAudioEncoder,
  kAudioBitRate,  // typed
  kChannel,
  kVolume,
};

inline constexpr std::array<TPanelBox, 10> kPanelBoxes = {
    TPanelBox::kVideoSize,    TPanelBox::kVideoEncoder, TPanelBox::kVideoBitRate,
    TPanelBox::kFrameRate,    TPanelBox::kZoom,         TPanelBox::kSampleRate,
    TPanelBox::kAudioEncoder, TPanelBox::kAudioBitRate, TPanelBox::kChannel,
    TPanelBox::kVolume};

// The zoom items once a profile is loaded, and before. Their index is the stored mode:
// 0 "full", 1 "lbox", 2 "pan"; index 3 is "center", which only the format settings dialog
// offers (kDialogZoomItems): the main window's panel shows no item for it.
inline constexpr std::array<std::string_view, 3> kZoomItems = {"Full Screen", "Letter Box",
                                                               "Pan and Scan"};
inline constexpr std::array<std::string_view, 3> kInitialZoomItems = {"Full screen", "Letterbox",
                                                                      "Pan and Scan"};
inline constexpr std::array<std::string_view, 4> kDialogZoomItems = {"Full screen", "Letterbox",
                                                                     "Pan and Scan", "Center"};
inline constexpr int kCenterZoomIndex = 3;

// True for the boxes a user can type into.
bool IsTypedBox(TPanelBox box);
// The box's name for people ("Video encoder"), unique among the ten.
std::string_view BoxName(TPanelBox box);
// The profile setting a box shows.
settings::ProfileSetting SettingOf(TPanelBox box);

struct TPanelBoxState {
  std::vector<std::string> items;
  int index = -1;    // the selected item; -1 for none or a typed text
  std::string text;  // typed boxes: the text shown; the others: the selected item's text
  bool enabled = false;

  bool HasItem(int i) const { return i >= 0 && i < static_cast<int>(items.size()); }
};

// How the boxes take their values from the settings file.
enum class TPanelLoadRule {
  // The main window: the typed boxes show their stored "para" text (the matching item
  // when there is one), the other lists select their stored "i" index.
  kMainWindow,
  // The format settings dialog when it opens: every box selects its "i" index, except
  // that an index of -1 or less (a typed value) shows the "para" text instead.
  kDialogShow,
  // The format settings dialog after another profile was picked: "i" indexes only.
  kDialogProfileChange,
};

// What a change asks the window to do: the messages to show, in order. `stored` is false
// when the settings file could not be changed (one of the messages says why).
struct TPanelOutcome {
  std::vector<TPanelMessage> messages;
  bool stored = true;
};

class TFormatPanel {
 public:
  // The files must outlive the panel. Until Load the boxes are empty and disabled, and
  // the zoom box holds kInitialZoomItems.
  TFormatPanel(settings::IniFile& settings, const settings::IniFile& catalogue);

  // Fills the boxes for profile `code` from its catalogue lists and its stored values,
  // then enables the video boxes (frame size, encoder, bit rate, frame rate, zoom) when
  // the video encoder list has items and the audio boxes by the audio encoder list.
  // Loading stores nothing.
  void Load(int code, TPanelLoadRule rule = TPanelLoadRule::kMainWindow);
  int Code() const { return code_; }
  const TPanelBoxState& Box(TPanelBox box) const { return boxes_[Slot(box)]; }

  // Edits of the boxes; nothing is stored.
  void SelectItem(TPanelBox box, int index);
  // A typed text; the box's index follows the item of that text, -1 when none has it.
  void SetText(TPanelBox box, std::string text);
  // The check made when a typed box is left: a frame size that is odd or zero is
  // corrected; an invalid value selects item 1 (when the list has more than one item).
  // False when nothing should be stored ("as source" typed in the frame size box, or an
  // invalid value with no item to fall back to). The message, if any, is added to
  // `messages`.
  bool CheckTyped(TPanelBox box, std::vector<TPanelMessage>& messages);
  // The catalogue's defaults: the typed boxes' lists are read again, every box selects
  // its default index, the zoom box its first item.
  void SelectDefaults();

  // What the box stores in its current state, in the profile's section: its "i" key and
  // its "para" value (mapped encoder names, channels, volume in 256ths), the H.264 extras
  // of the catalogue for the "h264" encoder. Nothing for a box without a selection (a
  // typed box without text); an item the program does not know stores only its index. A
  // volume item that is not a number adds an error to `messages` and stores nothing.
  std::vector<settings::IniFile::Entry> EntriesOf(TPanelBox box,
                                                  std::vector<TPanelMessage>& messages) const;

  // The main window's panel, which stores each change at once.
  // Choosing an item of a box (typed bit rates and sample rate are checked first).
  TPanelOutcome Choose(TPanelBox box, int index);
  // Leaving a typed box after typing: checked, then stored.
  TPanelOutcome Leave(TPanelBox box);
  // Default button: SelectDefaults, then every box with a value (enabled or not) is
  // checked and stored in the order video encoder, frame size, frame rate, video bit
  // rate, zoom, audio encoder, audio bit rate, sample rate, channels, volume (one change
  // of the settings file).
  TPanelOutcome Default();
  // What Default would store, without storing it.
  std::vector<settings::IniFile::Entry> DefaultEntries(std::vector<TPanelMessage>& messages);
  // The frame size check Start makes: the box is checked and stored as when it is left.
  // False when the run should not start: the frame size was not valid (the box then
  // shows its fallback item) or could not be stored.
  bool CheckFrameSizeForStart(TPanelOutcome& outcome);

 private:
  static size_t Slot(TPanelBox box) { return static_cast<size_t>(box); }
  TPanelBoxState& Mutable(TPanelBox box) { return boxes_[Slot(box)]; }
  void LoadList(TPanelBox box);
  void LoadValue(TPanelBox box, TPanelLoadRule rule);
  void LoadZoom(TPanelLoadRule rule);
  void ApplyGroupRule();
  bool FallBackToSecondItem(TPanelBox box);
  bool Store(const std::vector<settings::IniFile::Entry>& entries, TPanelOutcome& outcome);

  settings::IniFile& settings_;
  const settings::IniFile& catalogue_;
  int code_ = -1;
  std::array<TPanelBoxState, kPanelBoxes.size()> boxes_;
};

}  // namespace kestrel::jobs
