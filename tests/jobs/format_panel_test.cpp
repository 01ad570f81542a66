// The format panel model: loading a profile into the ten boxes, the typed boxes' checks
// and key filters, what each box stores, and Default.
#include "jobs/format_panel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "jobs/format_dialog_store.h"
#include "tests/jobs/jobs_test_files.h"

namespace kestrel::jobs {
namespace {

using settings::IniFile;

// A profile 7 with every list, and the settings file beside it.
class FormatPanelTest : public testing::Test {
 protected:
  // The catalogue's formatInfo7 holds each box's list and default index, while settings.ini does
  // not exist at first, so every stored value comes from the panel or the test. Volume items 3 and
  // 4, "60%" and "abc%", feed the unknown-item and not-a-number cases.
  FormatPanelTest()
      : folder_(test::FreshTestFolder()),
        catalogue_(test::WriteIni(folder_, "catalogue.ini", "formatInfo7",
                                  {{"VideoSize", "320x240,640x480,as source"},
                                   {"iVideoSize", "1"},
                                   {"VideoEncoder", "mpeg-4,h264,vp9"},
                                   {"iVideoEncoder", "0"},
                                   {"VideoBitRate", "512,768,as source"},
                                   {"iVideoBitRate", "1"},
                                   {"FrameRate", "25,29.97"},
                                   {"iFrameRate", "1"},
                                   {"AudioBitRate", "96,128,12.2"},
                                   {"iAudioBitRate", "1"},
                                   {"SampleRate", "44100,48000"},
                                   {"iSampleRate", "0"},
                                   {"AudioEncoder", "aac,mp3"},
                                   {"iAudioEncoder", "1"},
                                   {"Channel", "mono 1 channel,stereo 2 channels"},
                                   {"iChannel", "1"},
                                   {"Volume", "50%,100%,150%,60%,abc%"},
                                   {"iVolume", "1"},
                                   {"paraMaxBitrate", "768"},
                                   {"paraBitExact", "TRUE"},
                                   {"paraQscale", "0"}})),
        settings_(folder_ + "/settings.ini"),
        panel_(settings_, catalogue_) {}

  // Reads the settings file, never the catalogue; "(none)" tells an absent key from an empty one.
  std::string Stored(const char* key) const {
    return settings_.ReadString("formatInfo7", key, "(none)");
  }

  // Members are initialised in declaration order: folder_ must come first because the files use
  // it, and panel_ last because it is built from settings_ and catalogue_.
  std::string folder_;
  IniFile catalogue_;
  IniFile settings_;
  TFormatPanel panel_;
};

TEST_F(FormatPanelTest, LoadShowsStoredValuesAndWritesNothing) {
  // "640x480" matches item 1 of the size list; "1000" is no bit rate item, so it is shown as
  // typed; index 9 is past Volume's five items; "pan" is shown by its display name.
  ASSERT_TRUE(settings_.WriteEntries({{"formatInfo7", "paraVideoSize", "640x480"},
                                      {"formatInfo7", "paraVideoBitRate", "1000"},
                                      {"formatInfo7", "iVideoEncoder", "1"},
                                      {"formatInfo7", "iVolume", "9"},
                                      {"formatInfo7", "paraZoom", "pan"}}));
  // Serialising the file before and after Load shows that Load only reads.
  const std::string before = settings_.Load().Serialize();
  panel_.Load(7);
  EXPECT_EQ(panel_.Box(TPanelBox::kVideoSize).index, 1);
  EXPECT_EQ(panel_.Box(TPanelBox::kVideoBitRate).index, -1);  // typed, not an item
  EXPECT_EQ(panel_.Box(TPanelBox::kVideoBitRate).text, "1000");
  EXPECT_EQ(panel_.Box(TPanelBox::kVideoEncoder).text, "h264");
  EXPECT_EQ(panel_.Box(TPanelBox::kVolume).index, -1);  // out of range: no selection
  EXPECT_EQ(panel_.Box(TPanelBox::kZoom).text, "Pan and Scan");
  EXPECT_EQ(panel_.Box(TPanelBox::kSampleRate).text, "44100");  // the panel's default
  EXPECT_EQ(panel_.Box(TPanelBox::kAudioBitRate).text, "96");
  for (TPanelBox box : kPanelBoxes) EXPECT_TRUE(panel_.Box(box).enabled);
  EXPECT_EQ(settings_.Load().Serialize(), before);
}

TEST_F(FormatPanelTest, NullEncoderListsDisableTheirWholeGroup) {
  const IniFile catalogue = test::WriteIni(folder_, "null.ini", "formatInfo3",
                                           {{"VideoSize", "320x240"},
                                            {"VideoEncoder", "null"},
                                            {"FrameRate", "25"},
                                            {"AudioEncoder", "null"},
                                            {"SampleRate", "44100"},
                                            {"Channel", "mono 1 channel"},
                                            {"Volume", "100%"},
                                            {"AudioBitRate", "96"}});
  TFormatPanel panel(settings_, catalogue);
  panel.Load(3);
  // With both encoder lists "null", every box, zoom included, is off; int(box) names the one that
  // fails.
  for (TPanelBox box : kPanelBoxes) EXPECT_FALSE(panel.Box(box).enabled) << int(box);
  EXPECT_EQ(panel.Box(TPanelBox::kFrameRate).items.size(), 1u);  // filled, only disabled
}

TEST_F(FormatPanelTest, LeavingTheFrameSizeBox) {
  // 321x241 is rounded down to 320x240 and 0x0 raised to 2x2, both with a correction message; text
  // that is no size falls back to item 1, 640x480, with a message but no title; "AS SOURCE" is
  // kept as typed and nothing is stored.
  struct Case {
    const char* typed;
    const char* shown;    // afterwards
    const char* stored;   // paraVideoSize
    const char* message;  // "" for none
    const char* title;
  } const cases[] = {
      {"640x480", "640x480", "640x480", "", ""},
      {"321x241", "320x240", "320x240",
       "Frame Size must be a multiple of 2.\nThe correct value:320x240", "Input Error!"},
      {"0x0", "2x2", "2x2", "Frame Size must be a multiple of 2.\nThe correct value:2x2",
       "Input Error!"},
      {"abc", "640x480", "640x480", "Frame Size is not a valid value!", ""},
      {"-320x240", "640x480", "640x480", "Frame Size is not a valid value!", ""},
      {"320", "640x480", "640x480", "Frame Size is not a valid value!", ""},
      {"AS SOURCE", "AS SOURCE", "(none)", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Erasing the section keeps one case's stored value from passing for the next one's.
    settings_.EraseSection("formatInfo7");
    panel_.Load(7);
    panel_.SetText(TPanelBox::kVideoSize, c.typed);
    const TPanelOutcome outcome = panel_.Leave(TPanelBox::kVideoSize);
    EXPECT_EQ(panel_.Box(TPanelBox::kVideoSize).text, c.shown);
    EXPECT_EQ(Stored("paraVideoSize"), c.stored);
    // A non-empty message string means exactly one message is expected.
    if (*c.message) {
      ASSERT_EQ(outcome.messages.size(), 1u);
      EXPECT_EQ(outcome.messages[0].text, c.message);
      EXPECT_EQ(outcome.messages[0].title, c.title);
    } else {
      EXPECT_TRUE(outcome.messages.empty());
    }
  }
  // The index noted before a correction is stored; a typed size that is no item stores 0.
  panel_.SetText(TPanelBox::kVideoSize, "641x480");
  panel_.Leave(TPanelBox::kVideoSize);
  // No Load ran first, so this continues from the panel the "AS SOURCE" case left; 641x480 is
  // corrected to 640x480, item 1, yet index 0 is stored.
  EXPECT_EQ(Stored("iVideoSize"), "0");
}

TEST_F(FormatPanelTest, TypedBoxesRefuseWhatTheyCannotStore) {
  // Only lowercase "as source" passes the bit rate box, unlike the frame size box; sample rates
  // must be whole numbers; audio bit rates take "12.2" but not "12." or "1e3".
  struct Case {
    TPanelBox box;
    const char* typed;
    bool valid;
  } const cases[] = {
      {TPanelBox::kVideoBitRate, "1500", true},       {TPanelBox::kVideoBitRate, "as source", true},
      {TPanelBox::kVideoBitRate, "AS SOURCE", false}, {TPanelBox::kVideoBitRate, "", false},
      {TPanelBox::kVideoBitRate, "-5", false},        {TPanelBox::kSampleRate, "22050", true},
      {TPanelBox::kSampleRate, "22.05", false},       {TPanelBox::kAudioBitRate, "12.2", true},
      {TPanelBox::kAudioBitRate, "12.", false},       {TPanelBox::kAudioBitRate, "1e3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " in box " + std::to_string(int(c.box)));
    panel_.Load(7);
    panel_.SetText(c.box, c.typed);
    const TPanelOutcome outcome = panel_.Leave(c.box);
    EXPECT_EQ(outcome.messages.empty(), c.valid);
    // The para key comes from the box's setting, so the check uses the same key table the panel
    // writes with.
    const char* para = settings::KeysOf(SettingOf(c.box)).para_key.data();
    // An invalid value falls back to item 1, which is what the box shows and stores.
    EXPECT_EQ(Stored(para), c.valid ? c.typed : panel_.Box(c.box).items[1]);
  }
  panel_.SetText(TPanelBox::kVideoBitRate, "x");
  EXPECT_EQ(panel_.Leave(TPanelBox::kVideoBitRate).messages.at(0).text,
            "Video BitRate is not a valid value!");
}

TEST_F(FormatPanelTest, ChoosingItemsStoresMappedValues) {
  panel_.Load(7);
  // Volume stores 256 per 100%: 100% gives 256 and 150% gives 384. Encoders are stored by library
  // name, aac as libfaac and mpeg-4 as mpeg4; mono stores its channel count; zoom stores a name
  // and no index.
  struct Case {
    TPanelBox box;
    int index;
    test::KeyValues stored;
  } const cases[] = {
      {TPanelBox::kVolume, 1, {{"iVolume", "1"}, {"paraVolume", "256"}}},
      {TPanelBox::kVolume, 2, {{"iVolume", "2"}, {"paraVolume", "384"}}},
      {TPanelBox::kChannel, 0, {{"iChannel", "0"}, {"paraChannel", "1"}}},
      {TPanelBox::kAudioEncoder, 0, {{"iAudioEncoder", "0"}, {"paraAudioEncoder", "libfaac"}}},
      {TPanelBox::kVideoEncoder, 0, {{"iVideoEncoder", "0"}, {"paraVideoEncoder", "mpeg4"}}},
      {TPanelBox::kFrameRate, 0, {{"iFrameRate", "0"}, {"paraFrameRate", "25"}}},
      {TPanelBox::kZoom, 1, {{"paraZoom", "lbox"}}},
      {TPanelBox::kVideoSize, 2, {{"iVideoSize", "2"}, {"paraVideoSize", "as source"}}},
  };
  for (const Case& c : cases) {
    const TPanelOutcome outcome = panel_.Choose(c.box, c.index);
    EXPECT_TRUE(outcome.messages.empty());
    for (const auto& [key, value] : c.stored) EXPECT_EQ(Stored(key.c_str()), value) << key;
  }
  // An item the program does not know stores its index only.
  panel_.Choose(TPanelBox::kVolume, 3);
  // Item 3 is "60%": iVolume becomes 3 while paraVolume keeps 384 from the index-2 choice above.
  EXPECT_EQ(Stored("iVolume"), "3");
  EXPECT_EQ(Stored("paraVolume"), "384");
  // Item 2, vp9, likewise leaves paraVideoEncoder at mpeg4 from the earlier choice.
  panel_.Choose(TPanelBox::kVideoEncoder, 2);
  EXPECT_EQ(Stored("iVideoEncoder"), "2");
  EXPECT_EQ(Stored("paraVideoEncoder"), "mpeg4");
  // A volume item that is no number is an error, and nothing is stored.
  const TPanelOutcome bad = panel_.Choose(TPanelBox::kVolume, 4);
  ASSERT_EQ(bad.messages.size(), 1u);
  EXPECT_TRUE(bad.messages[0].error);
  // iVolume still holds 3 from the previous choice.
  EXPECT_EQ(Stored("iVolume"), "3");
}

TEST_F(FormatPanelTest, ChoosingH264CopiesTheCatalogueExtras) {
  panel_.Load(7);
  // Item 1, h264, stores libx264 and copies paraMaxBitrate and paraBitExact from the catalogue;
  // paraQscale is 0 there, so it is not copied.
  panel_.Choose(TPanelBox::kVideoEncoder, 1);
  EXPECT_EQ(Stored("paraVideoEncoder"), "libx264");
  EXPECT_EQ(Stored("paraMaxBitrate"), "768");
  EXPECT_EQ(Stored("paraBitExact"), "TRUE");
  EXPECT_EQ(Stored("paraQscale"), "(none)");  // only values above 0
}

TEST_F(FormatPanelTest, DefaultSelectsAndStoresTheCatalogueDefaults) {
  // Default overwrites all three of these stored values.
  ASSERT_TRUE(settings_.WriteEntries({{"formatInfo7", "paraVideoBitRate", "1000"},
                                      {"formatInfo7", "paraZoom", "pan"},
                                      {"formatInfo7", "iChannel", "0"}}));
  panel_.Load(7);
  const TPanelOutcome outcome = panel_.Default();
  EXPECT_TRUE(outcome.messages.empty());
  // Each value follows the catalogue's i index: iVideoSize 1 gives 640x480, iFrameRate 1 gives
  // 29.97, iAudioEncoder 1 gives mp3, stored as libmp3lame, iChannel 1 gives stereo, stored as 2,
  // iVolume 1 gives 100%, stored as 256; zoom returns to full.
  const test::KeyValues expected = {{"paraVideoEncoder", "mpeg4"},
                                    {"paraVideoSize", "640x480"},
                                    {"iVideoSize", "1"},
                                    {"paraFrameRate", "29.97"},
                                    {"paraVideoBitRate", "768"},
                                    {"paraZoom", "full"},
                                    {"paraAudioEncoder", "libmp3lame"},
                                    {"paraAudioBitRate", "128"},
                                    {"paraSampleRate", "44100"},
                                    {"paraChannel", "2"},
                                    {"paraVolume", "256"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(Stored(key.c_str()), value) << key;
  EXPECT_EQ(panel_.Box(TPanelBox::kVideoBitRate).text, "768");
  EXPECT_EQ(panel_.Box(TPanelBox::kZoom).index, 0);
}

TEST_F(FormatPanelTest, StartChecksTheFrameSize) {
  panel_.Load(7);
  TPanelOutcome outcome;
  panel_.SetText(TPanelBox::kVideoSize, "321x240");
  // A size that can be corrected lets the run start: 321x240 is stored as 320x240, with one
  // message.
  EXPECT_TRUE(panel_.CheckFrameSizeForStart(outcome));
  EXPECT_EQ(Stored("paraVideoSize"), "320x240");
  EXPECT_EQ(outcome.messages.size(), 1u);
  // After "not a valid value" the run does not start, even with the fallback stored.
  panel_.SetText(TPanelBox::kVideoSize, "big");
  // The outcome is cleared so the second check's messages are counted on their own.
  outcome = {};
  // An invalid size stops the start, though the 640x480 fallback is still stored.
  EXPECT_FALSE(panel_.CheckFrameSizeForStart(outcome));
  EXPECT_EQ(Stored("paraVideoSize"), "640x480");
}

TEST_F(FormatPanelTest, AStoreThatFailsIsReported) {
  panel_.Load(7);
  // A folder at the settings path makes writing the file fail; the ASSERT also confirms that Load
  // created no file.
  ASSERT_EQ(mkdir((folder_ + "/settings.ini").c_str(), 0755), 0);  // a folder in its place
  const TPanelOutcome outcome = panel_.Choose(TPanelBox::kFrameRate, 0);
  // A failed write shows as stored being false plus one error message.
  EXPECT_FALSE(outcome.stored);
  ASSERT_EQ(outcome.messages.size(), 1u);
  EXPECT_TRUE(outcome.messages[0].error);
}

TEST_F(FormatPanelTest, DialogRulesUseTheStoredIndexes) {
  // An iVideoBitRate of -1 marks a typed value, so the dialog shows paraVideoBitRate; iSampleRate
  // 1 selects 48000; "center" selects the centre zoom, offered beside the "Full screen" item.
  ASSERT_TRUE(settings_.WriteEntries({{"formatInfo7", "iVideoBitRate", "-1"},
                                      {"formatInfo7", "paraVideoBitRate", "1234"},
                                      {"formatInfo7", "iSampleRate", "1"},
                                      {"formatInfo7", "paraZoom", "center"}}));
  panel_.Load(7, TPanelLoadRule::kDialogShow);
  EXPECT_EQ(panel_.Box(TPanelBox::kVideoBitRate).text, "1234");
  EXPECT_EQ(panel_.Box(TPanelBox::kSampleRate).text, "48000");
  EXPECT_EQ(panel_.Box(TPanelBox::kZoom).index, kCenterZoomIndex);
  EXPECT_EQ(panel_.Box(TPanelBox::kZoom).text, "Center");  // the dialog shows and offers it
  EXPECT_EQ(panel_.Box(TPanelBox::kZoom).items[0], "Full screen");
  // On a profile change the typed bit rate box is left empty and unselected instead of showing the
  // stored 1234.
  panel_.Load(7, TPanelLoadRule::kDialogProfileChange);
  EXPECT_EQ(panel_.Box(TPanelBox::kVideoBitRate).index, -1);
  EXPECT_EQ(panel_.Box(TPanelBox::kVideoBitRate).text, "");
  std::vector<TPanelMessage> messages;
  // EntriesOf fills messages through its second argument; for zoom it yields one entry, the stored
  // name "center".
  const auto entries = panel_.EntriesOf(TPanelBox::kZoom, messages);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].value, "center");
}

TEST_F(FormatPanelTest, TheDialogStoresTheWholeProfileOrNothing) {
  panel_.Load(7, TPanelLoadRule::kDialogShow);
  // FormatDialogEntries only collects entries, which the test then writes; the extra lstformat
  // entry passes through, and FormatCode and FormatName record the profile number and description.
  TFormatDialogStore store = FormatDialogEntries(panel_, "Seven", {{"lstformat", "2", "0"}});
  ASSERT_FALSE(store.incomplete);
  ASSERT_TRUE(settings_.WriteEntries(store.entries));
  EXPECT_EQ(Stored("Description"), "Seven");
  EXPECT_EQ(Stored("paraVolume"), "128");  // no stored index: the first item, 50%
  EXPECT_EQ(Stored("paraZoom"), "full");
  EXPECT_EQ(Stored("paraAudioEncoder"), "libfaac");
  EXPECT_EQ(settings_.ReadString("settings", "FormatCode", ""), "7");
  EXPECT_EQ(settings_.ReadString("settings", "FormatName", ""), "Seven");
  EXPECT_EQ(settings_.ReadString("lstformat", "2", ""), "0");

  // A stored index outside its list leaves the box without a value: nothing is stored and
  // the message names the box.
  ASSERT_TRUE(settings_.WriteEntries({{"formatInfo7", "iChannel", "5"}}));
  panel_.Load(7, TPanelLoadRule::kDialogShow);
  store = FormatDialogEntries(panel_, "Seven", {});
  // iChannel 5 is past the two channel items, so the box has no value and the whole store is
  // refused.
  EXPECT_EQ(store.incomplete, TPanelBox::kChannel);
  EXPECT_TRUE(store.entries.empty());
  ASSERT_EQ(store.messages.size(), 1u);
  EXPECT_EQ(store.messages[0].text, "Please choose a value for \"Channels\".");

  // With the channel fixed, Volume's item 4, which is no number, now blocks the store instead.
  panel_.SelectItem(TPanelBox::kChannel, 0);
  panel_.SelectItem(TPanelBox::kVolume, 4);  // "abc%"
  store = FormatDialogEntries(panel_, "Seven", {});
  EXPECT_EQ(store.incomplete, TPanelBox::kVolume);
  EXPECT_TRUE(store.entries.empty());
}

TEST(FormatPanelKeys, TypingFilters) {
  // The filter sees the box's current text: one x is allowed between the numbers, a second x or a
  // capital X is refused, and backspace always passes.
  EXPECT_EQ(FilterFrameSizeKey("", 'q'), TKeyVerdict::kAccept);  // an empty box takes any key
  EXPECT_EQ(FilterFrameSizeKey("320", 'x'), TKeyVerdict::kAccept);
  EXPECT_EQ(FilterFrameSizeKey("320x", 'x'), TKeyVerdict::kRefuse);
  EXPECT_EQ(FilterFrameSizeKey("320x", '2'), TKeyVerdict::kAccept);
  EXPECT_EQ(FilterFrameSizeKey("320x", kBackspaceKey), TKeyVerdict::kAccept);
  EXPECT_EQ(FilterFrameSizeKey("32", 'X'), TKeyVerdict::kRefuse);
  EXPECT_EQ(FilterNumberKey('7'), TKeyVerdict::kAccept);
  EXPECT_EQ(FilterNumberKey(kBackspaceKey), TKeyVerdict::kAccept);
  // Number boxes take digits and backspace only; any other key, the decimal point included, is
  // refused with a message.
  EXPECT_EQ(FilterNumberKey('.'), TKeyVerdict::kRefuseWithMessage);
  EXPECT_EQ(FilterNumberKey('a'), TKeyVerdict::kRefuseWithMessage);
}

}  // namespace
}  // namespace kestrel::jobs
