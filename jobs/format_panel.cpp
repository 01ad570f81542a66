/*
 * Keeps the state of the format boxes (items, chosen index, typed text, enabled) for one profile
 * code, loads it from the catalogue and the settings file, checks typed values and turns each box
 * into settings entries. Load sets the code the other methods read: it fills each box's list from
 * the catalogue, then its value by the load rule, then the zoom box, and last enables or disables
 * the video or audio group by whether its encoder has items. Choose, Leave, Default and
 * CheckFrameSizeForStart each check a box and store its entries at once, reporting problems in the
 * outcome's messages.
 */
#include "jobs/format_panel.h"

#include <algorithm>

#include "jobs/option_text.h"
#include "settings/catalogue_keys.h"
#include "settings/list_items.h"

namespace kestrel::jobs {
namespace {

using settings::IniFile;
using settings::ParaReader;
using settings::ProfileSetting;
using Entries = std::vector<IniFile::Entry>;

// The encoders are in their own groups, so an empty encoder list also disables the encoder box
// itself.
constexpr std::array<TPanelBox, 5> kVideoGroup = {TPanelBox::kVideoSize, TPanelBox::kVideoBitRate,
                                                  TPanelBox::kFrameRate, TPanelBox::kVideoEncoder,
                                                  TPanelBox::kZoom};
constexpr std::array<TPanelBox, 5> kAudioGroup = {TPanelBox::kSampleRate, TPanelBox::kChannel,
                                                  TPanelBox::kVolume, TPanelBox::kAudioEncoder,
                                                  TPanelBox::kAudioBitRate};

// The order in which Default runs the boxes' change handlers.
constexpr std::array<TPanelBox, 10> kDefaultOrder = {
    TPanelBox::kVideoEncoder, TPanelBox::kVideoSize,  TPanelBox::kFrameRate,
    TPanelBox::kVideoBitRate, TPanelBox::kZoom,       TPanelBox::kAudioEncoder,
    TPanelBox::kAudioBitRate, TPanelBox::kSampleRate, TPanelBox::kChannel,
    TPanelBox::kVolume};

// The para text stored for zoom item i is kZoomModes[i]; ZoomIndexOf maps back, giving -1 for any
// other text.
constexpr std::array<std::string_view, 4> kZoomModes = {"full", "lbox", "pan", "center"};

int ZoomIndexOf(std::string_view mode) {
  for (size_t i = 0; i < kZoomModes.size(); ++i)
    if (mode == kZoomModes[i]) return static_cast<int>(i);
  return -1;
}

// The boxes whose "i" key of -1 or less shows the stored text when the dialog opens.
bool ShowsTypedText(TPanelBox box) {
  // Frame rate is not typed but, like the typed boxes, shows its stored text in the dialog when
  // its index is -1 or less.
  return IsTypedBox(box) || box == TPanelBox::kFrameRate;
}

}  // namespace

bool IsTypedBox(TPanelBox box) {
  return box == TPanelBox::kVideoSize || box == TPanelBox::kVideoBitRate ||
         box == TPanelBox::kSampleRate || box == TPanelBox::kAudioBitRate;
}

std::string_view BoxName(TPanelBox box) {
  switch (box) {
    case TPanelBox::kVideoSize:
      return "Frame size";
    case TPanelBox::kVideoEncoder:
      return "Video encoder";
    case TPanelBox::kVideoBitRate:
      return "Video bit rate";
    case TPanelBox::kFrameRate:
      return "Frame rate";
    case TPanelBox::kZoom:
      return "Zoom";
    case TPanelBox::kSampleRate:
      return "Sample rate";
    case TPanelBox::kAudioEncoder:
      return "Audio encoder";
    case TPanelBox::kAudioBitRate:
      return "Audio bit rate";
    case TPanelBox::kChannel:
      return "Channels";
    case TPanelBox::kVolume:
      return "Volume";
  }
  return "";
}

ProfileSetting SettingOf(TPanelBox box) {
  switch (box) {
    case TPanelBox::kVideoSize:
      return ProfileSetting::kVideoSize;
    case TPanelBox::kVideoEncoder:
      return ProfileSetting::kVideoEncoder;
    case TPanelBox::kVideoBitRate:
      return ProfileSetting::kVideoBitRate;
    case TPanelBox::kFrameRate:
      return ProfileSetting::kFrameRate;
    case TPanelBox::kZoom:
      return ProfileSetting::kZoom;
    case TPanelBox::kSampleRate:
      return ProfileSetting::kSampleRate;
    case TPanelBox::kAudioEncoder:
      return ProfileSetting::kAudioEncoder;
    case TPanelBox::kAudioBitRate:
      return ProfileSetting::kAudioBitRate;
    case TPanelBox::kChannel:
      return ProfileSetting::kChannel;
    case TPanelBox::kVolume:
      return ProfileSetting::kVolume;
  }
  return ProfileSetting::kVideoSize;
}

TFormatPanel::TFormatPanel(IniFile& settings, const IniFile& catalogue)
    : settings_(settings), catalogue_(catalogue) {
  // LoadZoom later replaces these items with the dialog or main-window list.
  TPanelBoxState& zoom = Mutable(TPanelBox::kZoom);
  zoom.items.assign(kInitialZoomItems.begin(), kInitialZoomItems.end());
}

void TFormatPanel::Load(int code, TPanelLoadRule rule) {
  code_ = code;
  for (TPanelBox box : kPanelBoxes) {
    // Zoom has no catalogue list; LoadZoom handles it after the others, from its stored mode text
    // rather than an index.
    if (box == TPanelBox::kZoom) continue;
    LoadList(box);
    LoadValue(box, rule);
  }
  LoadZoom(rule);
  // Runs last, so it overrides the enabled flags LoadList and LoadZoom set: with no video encoder
  // items the whole video group, zoom included, is disabled.
  ApplyGroupRule();
}

void TFormatPanel::LoadList(TPanelBox box) {
  const settings::ChoiceList list = settings::ReadChoiceList(catalogue_, code_, SettingOf(box));
  TPanelBoxState& state = Mutable(box);
  // A setting that does not apply leaves an empty, disabled box; index and text are reset so
  // nothing from the previous profile survives.
  state.items = list.applies ? list.items : std::vector<std::string>();
  state.enabled = list.applies;
  state.index = -1;
  state.text.clear();
}

void TFormatPanel::LoadValue(TPanelBox box, TPanelLoadRule rule) {
  const ProfileSetting setting = SettingOf(box);
  // In the main window a typed box shows the stored para text, selecting the matching item when
  // there is one.
  if (rule == TPanelLoadRule::kMainWindow && IsTypedBox(box)) {
    SetText(box, settings::ReadPara(settings_, code_, setting, ParaReader::kFormatPanel));
    return;
  }
  const int index = settings::ReadIndex(settings_, code_, setting);
  // In the dialog an index of -1 or less means a typed value, so its text is read back with no
  // item chosen; otherwise the index picks an item, and one outside the list clears the box.
  if (rule == TPanelLoadRule::kDialogShow && ShowsTypedText(box) && index <= -1) {
    TPanelBoxState& state = Mutable(box);
    state.index = -1;
    state.text = settings::ReadPara(settings_, code_, setting, ParaReader::kSettingsDialog);
    return;
  }
  SelectItem(box, index);
}

void TFormatPanel::LoadZoom(TPanelLoadRule rule) {
  TPanelBoxState& zoom = Mutable(TPanelBox::kZoom);
  // Every rule but the main window shows the dialog's zoom items, always enabled, selected by the
  // stored mode.
  if (rule != TPanelLoadRule::kMainWindow) {
    zoom.items.assign(kDialogZoomItems.begin(), kDialogZoomItems.end());
    zoom.enabled = true;
    SelectItem(TPanelBox::kZoom,
               ZoomIndexOf(settings::ReadPara(settings_, code_, ProfileSetting::kZoom,
                                              ParaReader::kSettingsDialog)));
    return;
  }
  const std::string mode =
      settings::ReadPara(settings_, code_, ProfileSetting::kZoom, ParaReader::kFormatPanel);
  // An empty or "null" mode disables zoom in the main window and keeps whatever items it had.
  if (mode.empty() || mode == "null") {
    zoom.enabled = false;
    return;
  }
  zoom.items.assign(kZoomItems.begin(), kZoomItems.end());
  zoom.enabled = true;
  const int index = ZoomIndexOf(mode);
  // A mode at kCenterZoomIndex is passed as -1, so no item is chosen for it.
  SelectItem(TPanelBox::kZoom, index == kCenterZoomIndex ? -1 : index);
}

void TFormatPanel::ApplyGroupRule() {
  const bool video = !Box(TPanelBox::kVideoEncoder).items.empty();
  for (TPanelBox box : kVideoGroup) Mutable(box).enabled = video;
  const bool audio = !Box(TPanelBox::kAudioEncoder).items.empty();
  for (TPanelBox box : kAudioGroup) Mutable(box).enabled = audio;
}

void TFormatPanel::SelectItem(TPanelBox box, int index) {
  TPanelBoxState& state = Mutable(box);
  // Out of range clears the text and sets the index to -1, except zoom at kCenterZoomIndex, which
  // keeps that index with no text.
  if (state.HasItem(index)) {
    state.index = index;
    state.text = state.items[static_cast<size_t>(index)];
  } else {
    state.index = box == TPanelBox::kZoom && index == kCenterZoomIndex ? index : -1;
    state.text.clear();
  }
}

void TFormatPanel::SetText(TPanelBox box, std::string text) {
  TPanelBoxState& state = Mutable(box);
  const auto found = std::find(state.items.begin(), state.items.end(), text);
  // The text is kept even when no item matches (index -1); with equal items the first one is
  // chosen.
  state.index = found == state.items.end() ? -1 : static_cast<int>(found - state.items.begin());
  state.text = std::move(text);
}

bool TFormatPanel::FallBackToSecondItem(TPanelBox box) {
  // With fewer than two items there is no fallback, and the failed check stays failed.
  if (Box(box).items.size() < 2) return false;
  SelectItem(box, 1);
  return true;
}

// Returns whether the box's value may be stored. Only the frame size and the three typed rate
// boxes are checked; every other box passes.
bool TFormatPanel::CheckTyped(TPanelBox box, std::vector<TPanelMessage>& messages) {
  const std::string& text = Box(box).text;
  std::string_view invalid;
  switch (box) {
    case TPanelBox::kVideoSize: {
      TFrameSizeCheck check = CheckFrameSize(text);
      if (check.message) messages.push_back(*check.message);
      switch (check.verdict) {
        case TFrameSizeVerdict::kAsSource:
          // A size taken from the source stores nothing: callers skip the store on false.
          return false;
        case TFrameSizeVerdict::kValid:
          return true;
        case TFrameSizeVerdict::kCorrected: {
          // The index noted before the correction is the one stored.
          const int noted = Box(box).index;
          SetText(box, check.text);
          Mutable(box).index = noted;
          return true;
        }
        case TFrameSizeVerdict::kInvalid:
          return FallBackToSecondItem(box);
      }
      return false;
    }
    case TPanelBox::kVideoBitRate:
      if (!IsValidVideoBitRate(text)) invalid = kVideoBitRateInvalidText;
      break;
    case TPanelBox::kSampleRate:
      if (!IsValidSampleRate(text)) invalid = kSampleRateInvalidText;
      break;
    case TPanelBox::kAudioBitRate:
      if (!IsValidAudioBitRate(text)) invalid = kAudioBitRateInvalidText;
      break;
    default:
      break;
  }
  if (invalid.empty()) return true;
  messages.push_back({"", std::string(invalid)});
  return FallBackToSecondItem(box);
}

void TFormatPanel::SelectDefaults() {
  for (TPanelBox box : kPanelBoxes) {
    if (box == TPanelBox::kZoom) {
      SelectItem(box, 0);
      continue;
    }
    const ProfileSetting setting = SettingOf(box);
    // Typed boxes get their list read again from the catalogue, emptied when the setting does not
    // apply, before the default index is selected.
    if (IsTypedBox(box)) {
      const settings::ChoiceList list = settings::ReadChoiceList(catalogue_, code_, setting);
      Mutable(box).items = list.applies ? list.items : std::vector<std::string>();
    }
    SelectItem(box, settings::ReadDefaultIndex(catalogue_, code_, setting));
  }
}

// Entries go to the profile's section under the setting's index and para keys; an empty result
// means nothing to store.
Entries TFormatPanel::EntriesOf(TPanelBox box, std::vector<TPanelMessage>& messages) const {
  const TPanelBoxState& state = Box(box);
  const std::string section = settings::ProfileSection(code_);
  const settings::ProfileSettingKeys& keys = settings::KeysOf(SettingOf(box));
  Entries entries;
  auto put_index = [&](int index) {
    entries.push_back({section, std::string(keys.index_key), std::to_string(index)});
  };
  auto put_para = [&](std::string_view value) {
    entries.push_back({section, std::string(keys.para_key), std::string(value)});
  };

  if (IsTypedBox(box)) {
    if (state.text.empty()) return {};
    // A typed frame size that is no item is stored with index 0.
    put_index(box == TPanelBox::kVideoSize && state.index < 0 ? 0 : state.index);
    put_para(state.text);
    return entries;
  }
  if (box == TPanelBox::kZoom) {
    // Zoom stores only its mode text, and only for an index within kZoomModes; no index key is
    // written.
    if (state.index >= 0 && state.index < static_cast<int>(kZoomModes.size()))
      put_para(kZoomModes[static_cast<size_t>(state.index)]);
    return entries;
  }
  if (state.index < 0) return {};
  const std::string& item = state.text;
  switch (box) {
    case TPanelBox::kFrameRate:
      put_index(state.index);
      put_para(item);
      break;
    case TPanelBox::kVideoEncoder:
      put_index(state.index);
      // The index is written even when the item maps to no encoder name; only the para is left out
      // then.
      if (const auto name = settings::VideoEncoderForItem(item)) {
        put_para(*name);
        // For an "h264" item in any case, the catalogue's extra H.264 keys of this profile are
        // copied too.
        if (Lower(item) == "h264")
          for (auto& [key, value] : settings::H264ExtrasToCopy(catalogue_, code_))
            entries.push_back({section, key, value});
      }
      break;
    case TPanelBox::kAudioEncoder:
      put_index(state.index);
      if (const auto name = settings::AudioEncoderForItem(item)) put_para(*name);
      break;
    case TPanelBox::kChannel:
      put_index(state.index);
      if (const auto value = settings::ChannelForItem(item)) put_para(*value);
      break;
    case TPanelBox::kVolume: {
      // An item with no percent stores nothing and reports an error quoting the item without its
      // last character: "12x" gives '12'.
      const auto percent = settings::VolumeItemPercent(item);
      if (!percent) {
        messages.push_back({"",
                            "'" + item.substr(0, item.empty() ? 0 : item.size() - 1) +
                                "' is not a valid integer value.",
                            true});
        return {};
      }
      put_index(state.index);
      if (const auto value = settings::VolumeForPercent(*percent)) put_para(*value);
      break;
    }
    default:
      break;
  }
  return entries;
}

bool TFormatPanel::Store(const Entries& entries, TPanelOutcome& outcome) {
  // Nothing to store counts as success; a failed write sets stored to false and adds the settings
  // file's error text.
  if (entries.empty() || settings_.WriteEntries(entries)) return true;
  outcome.stored = false;
  outcome.messages.push_back(
      {"", "The setting could not be stored. " + settings_.LastErrMsg(), true});
  return false;
}

TPanelOutcome TFormatPanel::Choose(TPanelBox box, int index) {
  TPanelOutcome outcome;
  SelectItem(box, index);
  // A typed rate box is checked as soon as an item is chosen; a frame size choice is stored
  // unchecked, and a failed check stores nothing.
  if (IsTypedBox(box) && box != TPanelBox::kVideoSize && !CheckTyped(box, outcome.messages))
    return outcome;
  Store(EntriesOf(box, outcome.messages), outcome);
  return outcome;
}

TPanelOutcome TFormatPanel::Leave(TPanelBox box) {
  TPanelOutcome outcome;
  if (!Box(box).enabled || !CheckTyped(box, outcome.messages)) return outcome;
  Store(EntriesOf(box, outcome.messages), outcome);
  return outcome;
}

TPanelOutcome TFormatPanel::Default() {
  TPanelOutcome outcome;
  Store(DefaultEntries(outcome.messages), outcome);
  return outcome;
}

Entries TFormatPanel::DefaultEntries(std::vector<TPanelMessage>& messages) {
  // Defaults are selected in every box first; then entries are gathered in kDefaultOrder, skipping
  // boxes without a value or failing their check, and written in one Store.
  SelectDefaults();
  Entries entries;
  for (TPanelBox box : kDefaultOrder) {
    const bool has_value = Box(box).index >= 0 || !Box(box).text.empty();
    if (!has_value || !CheckTyped(box, messages)) continue;
    Entries more = EntriesOf(box, messages);
    entries.insert(entries.end(), more.begin(), more.end());
  }
  return entries;
}

bool TFormatPanel::CheckFrameSizeForStart(TPanelOutcome& outcome) {
  const TPanelBox box = TPanelBox::kVideoSize;
  if (!Box(box).enabled) return true;
  // Taken before CheckTyped, which may correct the text or fall back to the second item.
  const TFrameSizeVerdict verdict = CheckFrameSize(Box(box).text).verdict;
  // When nothing is stored, the start goes ahead only for a size taken from the source.
  if (!CheckTyped(box, outcome.messages)) return verdict == TFrameSizeVerdict::kAsSource;
  // An invalid text was replaced by the second item and is stored, yet the start still does not go
  // ahead.
  return Store(EntriesOf(box, outcome.messages), outcome) && verdict != TFrameSizeVerdict::kInvalid;
}

}  // namespace kestrel::jobs
