/*
 * Tests the settings model: splitting and parsing catalogue choice lists, the codes of the listed
 * profiles, the ProfilePicker tree built from an IniFile, list heights, the mapping of list
 * display texts to stored values, and reading catalogue keys. The picker tests share a fixture
 * that holds a settings file in a fresh directory, the picker, and a log of the reset, insert and
 * remove events the picker reports. Build must run before rows are read; Expand, Collapse and
 * Toggle then change the rows and report the span inserted or removed. Category states round-trip
 * through the lstformat section, and SelectStored matches stored profile names to rows.
 */
#include <gtest/gtest.h>

#include "settings/catalogue_keys.h"
#include "settings/choice_list.h"
#include "settings/list_items.h"
#include "settings/profile_picker.h"
#include "settings/profile_table.h"
#include "settings/settings_keys.h"
#include "tests/settings/temp_files.h"

namespace kestrel::settings {
namespace {

using test::FreshDir;
using test::WriteText;
using Items = std::vector<std::string>;

// Splitting keeps every space and yields one item per comma plus one. So a trailing comma adds an
// empty item, and the empty text gives one empty item.
TEST(ChoiceList, SplitsAtEveryCommaWithoutTrimming) {
  const struct {
    const char* text;
    Items items;
  } cases[] = {{"320x240,640x480,", {"320x240", "640x480", ""}},
               {"a,,b", {"a", "", "b"}},
               {" mono 1 channel , x", {" mono 1 channel ", " x"}},
               {"", {""}},
               {",", {"", ""}},
               {"as source", {"as source"}}};
  for (const auto& c : cases) EXPECT_EQ(SplitChoiceList(c.text), c.items) << c.text;
}

// Whether a list applies depends on its setting. "null" disables a list only in lowercase, since
// "NULL" for the video encoder gives a one-item list. An empty text disables the encoder, audio
// and volume lists, but gives one empty item for video size, video bit rate and frame rate.
TEST(ChoiceList, NullAndEmptyDisableAsEachListSays) {
  using S = ProfileSetting;
  const struct {
    S setting;
    const char* text;
    bool applies;
    size_t items;
  } cases[] = {{S::kVideoSize, "null", false, 0},
               {S::kVideoSize, "", true, 1},
               {S::kVideoBitRate, "", true, 1},
               {S::kFrameRate, "", true, 1},
               {S::kVideoEncoder, "", false, 0},
               {S::kAudioBitRate, "", false, 0},
               {S::kSampleRate, "", false, 0},
               {S::kAudioEncoder, "", false, 0},
               {S::kChannel, "", false, 0},
               {S::kVolume, "", false, 0},
               {S::kVolume, "null", false, 0},
               {S::kVideoEncoder, "NULL", true, 1},
               {S::kVideoSize, "320x240,640x480,", true, 3}};
  for (const auto& c : cases) {
    const ChoiceList list = ParseChoiceList(c.setting, c.text);
    EXPECT_EQ(list.applies, c.applies) << KeysOf(c.setting).list_key << " '" << c.text << "'";
    EXPECT_EQ(list.items.size(), c.items) << KeysOf(c.setting).list_key << " '" << c.text << "'";
  }
}

// Rows in these cases are 1-based, while table_row is 0-based, hence the + 1 below. The same name
// in different rows carries one code: Xbox MPEG-4 appears in 13 and 29, and WAV in 28 and 31.
TEST(ProfileTable, CodesOfProfiles) {
  const struct {
    int row;  // picker row, 1-based
    const char* name;
    int code;
  } cases[] = {{5, "PSP H.264/AVC Video (*.mp4)", 403},
               {23, "DVD - PAL MPEG-2 Movie (*.mpg)", 2201},
               {13, "Microsoft Xbox MPEG-4 Video (*.mp4)", 1202},
               {29, "Microsoft Xbox MPEG-4 Video (*.mp4)", 1202},
               {29, "Microsoft Xbox WMV Video (*.wmv)", 1200},
               {30, "DV - PAL - Digital Video Format (*.dv)", 2609},
               {31, "WAV - Waveform Audio (*.wav)", 2704},
               {28, "WAV - Waveform Audio (*.wav)", 2704},
               {1, "iPod Video MPEG-4 (*.mp4)", 0}};
  const auto profiles = ListedProfiles();
  for (const auto& c : cases) {
    bool found = false;
    // A case may match more than one profile. Each match is checked, and found fails the case only
    // when none matches.
    for (const ListedProfile& p : profiles) {
      if (p.table_row + 1 != c.row || p.name != c.name) continue;
      found = true;
      EXPECT_EQ(p.code, c.code) << c.name << " in row " << c.row;
    }
    EXPECT_TRUE(found) << c.name << " in row " << c.row;
  }
  // Every name names one profile: equal names have equal codes, and 121 codes in all.
  for (const ListedProfile& a : profiles) {
    // The pair loop is quadratic in the profile count and also compares each profile with itself,
    // which always passes.
    for (const ListedProfile& b : profiles) {
      if (a.name == b.name) {
        EXPECT_EQ(a.code, b.code) << a.name;
      }
      if (a.code == b.code) {
        EXPECT_EQ(a.name, b.name) << a.code;
      }
    }
  }
  EXPECT_EQ(ListedCodes().size(), 121u);
  EXPECT_EQ(PickerTable().size(), 31u);
}

// The settings file sits in a fresh directory, so no stored category state or profile name leaks
// in from another test. The three callbacks record the picker's reset, insert and remove notices
// as text, giving the first row and the count.
class Picker : public testing::Test {
 protected:
  Picker() : settings_(FreshDir("picker") + "/settings.ini") {
    picker_.SetEvents(
        {[this] { events_.push_back("reset"); },
         [this](int first, int count) {
           events_.push_back("insert " + std::to_string(first) + "+" + std::to_string(count));
         },
         [this](int first, int count) {
           events_.push_back("remove " + std::to_string(first) + "+" + std::to_string(count));
         }});
  }
  // Finds the display row of the category built from the given table row. Collapsed categories
  // stay in the list, so the index shifts only by the profile rows expanded above it. -1 means no
  // such category.
  int RowOfCategory(int table_row) const {
    for (int i = 0; i < picker_.RowCount(); ++i) {
      if (picker_.Rows()[i].info.IsCategory && picker_.Rows()[i].info.NameRow == table_row) {
        return i;
      }
    }
    return -1;
  }
  // Reads Code for count rows starting at first. The caller must keep first + count within
  // RowCount, because the loop does not check bounds.
  std::vector<int> Codes(int first, int count) const {
    std::vector<int> codes;
    for (int i = first; i < first + count; ++i) codes.push_back(picker_.Rows()[i].info.Code);
    return codes;
  }

  IniFile settings_;
  ProfilePicker picker_;
  std::vector<std::string> events_;
};

// With no stored state, all 31 rows are collapsed categories: the first 28 use the general icons
// and the last three the console icons. A category's own Code follows its row up to 27 and then
// restarts at 0, as the last five rows show.
TEST_F(Picker, WithoutStoredStatesEveryCategoryIsCollapsed) {
  picker_.Build(settings_);
  ASSERT_EQ(picker_.RowCount(), 31);
  for (int i = 0; i < 31; ++i) {
    const PickerRow& row = picker_.Rows()[i];
    EXPECT_TRUE(row.info.IsCategory && !row.info.IsProfile && row.info.Collapsed) << i;
    EXPECT_EQ(row.text, PickerTable()[i].label);
    EXPECT_EQ(row.info.CategoryName, row.text);
    EXPECT_EQ(row.icons, i < 28 ? IconList::kGeneral : IconList::kConsole) << i;
  }
  EXPECT_EQ(Codes(26, 5), (std::vector<int>{26, 27, 0, 1, 2}));
  // NameAt gives the name of a category's profile even while the category is collapsed, and an
  // empty string past its last profile. Archos has seven profiles, so index 7 is empty.
  EXPECT_EQ(picker_.NameAt(8, 6), "Archos AV500/700 Video (*.avi)");
  EXPECT_EQ(picker_.NameAt(8, 7), "");
  EXPECT_EQ(picker_.SelectStored(settings_), -1) << "the default name is no row's text";
  // Build reports a single reset and nothing else.
  EXPECT_EQ(events_, std::vector<std::string>{"reset"});
}

// Expanding Archos, at row 8, inserts its seven profiles at rows 9 to 15, giving 38 rows and
// pushing Creative Zen to 16. Expand refuses a category that is already open, and any profile row.
TEST_F(Picker, ExpandAndCollapseInsertAndRemoveExactlyTheProfileRows) {
  picker_.Build(settings_);
  const int archos = RowOfCategory(8);
  ASSERT_EQ(archos, 8);
  ASSERT_TRUE(picker_.Expand(archos));
  ASSERT_EQ(picker_.RowCount(), 38);
  EXPECT_EQ(Codes(archos + 1, 7), (std::vector<int>{800, 801, 802, 803, 804, 805, 806}));
  EXPECT_EQ(picker_.Rows()[archos + 1].text, "Archos H.264 Video (*.mp4)");
  EXPECT_TRUE(picker_.Rows()[archos + 7].info.IsProfile);
  EXPECT_FALSE(picker_.Rows()[archos].info.Collapsed);
  EXPECT_EQ(picker_.Rows()[archos + 8].text, "Creative Zen");
  EXPECT_FALSE(picker_.Expand(archos)) << "already expanded";
  EXPECT_FALSE(picker_.Expand(archos + 1)) << "a profile row";

  // The row after the removed ones moves up; a selection in them is lost.
  EXPECT_EQ(picker_.SelectByName("  creative zen "), archos + 8);
  // SelectByName found the category despite the extra spaces and the lowercase. Collapsing removes
  // rows 9 to 15, so the selection follows Creative Zen up from 16 to 9.
  ASSERT_TRUE(picker_.Collapse(archos));
  EXPECT_EQ(picker_.RowCount(), 31);
  EXPECT_TRUE(picker_.Rows()[archos].info.Collapsed);
  EXPECT_EQ(picker_.Rows()[archos + 1].text, "Creative Zen");
  EXPECT_EQ(picker_.Selected(), archos + 1);
  // Each event gives the first row and the count: 9+7 for both the insert and the remove.
  EXPECT_EQ(events_, (std::vector<std::string>{"reset", "insert 9+7", "remove 9+7"}));
}

// The console category at table row 28 has Code 0. It lists its Xbox profiles under 1200 to 1202,
// the same codes the Xbox profiles carry elsewhere in the table.
TEST_F(Picker, RepeatedCategoriesListTheirProfilesUnderTheSameCodes) {
  picker_.Build(settings_);
  const int xbox_console = RowOfCategory(28);
  ASSERT_TRUE(picker_.Toggle(xbox_console));
  EXPECT_EQ(picker_.Rows()[xbox_console].info.Code, 0);
  EXPECT_EQ(Codes(xbox_console + 1, 3), (std::vector<int>{1200, 1201, 1202}));
  const int audio_console = RowOfCategory(30);
  ASSERT_TRUE(picker_.Toggle(audio_console));
  EXPECT_EQ(Codes(audio_console + 1, 7),
            (std::vector<int>{2700, 2701, 2702, 2703, 2704, 2705, 2706}));

  // Choosing the console row's WAV profile stores the WAV profile's code.
  const int wav = picker_.SelectByName("WAV - Waveform Audio (*.wav)");
  // WAV is the category's fifth profile: one row for the category plus four profiles before WAV.
  ASSERT_EQ(wav, audio_console + 5);
  // ChooseProfile stores both the code and the name, and refuses a category row.
  ASSERT_TRUE(picker_.ChooseProfile(wav, settings_));
  EXPECT_EQ(ReadFormatCode(settings_), 2704);
  EXPECT_EQ(ReadFormatName(settings_, FormatNameReader::kPicker), "WAV - Waveform Audio (*.wav)");
  EXPECT_FALSE(picker_.ChooseProfile(audio_console, settings_)) << "a category row";
}

// A settings file written before the profile names were spelled right: the stored name is
// read as today's name of the same profile, so the picker finds and selects its row, and
// the category states stored under their numbers still open the same categories.
TEST_F(Picker, OldSettingsWithFormerProfileNamesStillLoad) {
  const struct {
    const char* stored_name;
    const char* stored_code;  // "" when the file has no code
    const char* shown;
    int selected_code;  // 0 when no row is selected
  } cases[] = {
      {"DVD - PAL MPEG-2 Moive (*.mpg)", "2201", "DVD - PAL MPEG-2 Movie (*.mpg)", 2201},
      {"  wma - windows meida audio (*.wma)", "2703", "WMA - Windows Media Audio (*.wma)", 2703},
      {"Nitendeo Wii MOV Video (*.mov)", "", "Nintendo Wii MOV Video (*.mov)", 1301},
      {"Creative Zen Vison M Video (*.avi)", "junk", "Creative Zen Vision M Video (*.avi)", 905},
      {"Mobile Phone 3GP h263 Video(*.3gp)", "1400", "Mobile Phone 3GP H.263 Video (*.3gp)", 1400},
      {"MPEG-4 Video (*.mp4)", "2602", "MPEG-4 Video (*.mp4)", 2602},  // never renamed
      {"Some Moive of my own", "2201", "Some Moive of my own", 0},     // no listed name
  };
  // Each case writes its own file, with CRLF lines, in a fresh directory, so no case sees another
  // case's keys.
  for (const auto& c : cases) {
    const std::string path = FreshDir("old-settings") + "/settings.ini";
    std::string text = "[settings]\r\nFormatName=" + std::string(c.stored_name) + "\r\n";
    // A missing or non-numeric FormatCode does not stop the lookup, because the selected row comes
    // from the name. The junk case still selects 905, while a listed code with an unlisted name,
    // 2201 in the last case, selects nothing.
    if (*c.stored_code) text += "FormatCode=" + std::string(c.stored_code) + "\r\n";
    // Every category open, as the earlier version stored them (one key per number).
    text += "[lstformat]\r\n";
    // Keys 0 to 27 all hold 0, which the picker reads as expanded.
    for (int number = 0; number < 28; ++number) text += std::to_string(number) + "=0\r\n";
    test::WriteText(path, text);
    const IniFile old(path);
    // Both readers return today's spelling, fixing case and dropping leading spaces, as the WMA
    // case shows. A name with no listed match comes back unchanged.
    EXPECT_EQ(ReadFormatName(old, FormatNameReader::kStartup), c.shown) << c.stored_name;
    EXPECT_EQ(ReadFormatName(old, FormatNameReader::kPicker), c.shown) << c.stored_name;

    picker_.Build(old);
    // Category 22 is open because its number key holds 0.
    EXPECT_FALSE(picker_.Rows()[RowOfCategory(22)].info.Collapsed) << c.stored_name;
    const int row = picker_.SelectStored(old);
    if (c.selected_code == 0) {
      EXPECT_EQ(row, -1) << c.stored_name;
      continue;
    }
    ASSERT_GE(row, 0) << c.stored_name;
    EXPECT_EQ(picker_.Rows()[row].text, c.shown);
    EXPECT_EQ(picker_.Rows()[row].info.Code, c.selected_code) << c.stored_name;
  }
}

// Each key stores a collapsed flag, so 0 expands. Writing under "LstFormat" and reading
// "lstformat" shows that section names ignore case. Only DVD, table row 22, opens, adding its two
// profiles for 33 rows.
TEST_F(Picker, CategoryStatesAreSavedAndBuiltBack) {
  ASSERT_TRUE(settings_.WriteString("LstFormat", "22", "0"));
  ASSERT_TRUE(settings_.WriteString("lstformat", "4", "junk"));  // not a number: collapsed
  picker_.Build(settings_);
  ASSERT_EQ(picker_.RowCount(), 33);
  const int dvd = RowOfCategory(22);
  EXPECT_EQ(Codes(dvd + 1, 2), (std::vector<int>{2200, 2201}));
  // A value that is not a number leaves its category collapsed.
  EXPECT_TRUE(picker_.Rows()[RowOfCategory(4)].info.Collapsed);

  ASSERT_TRUE(picker_.Toggle(dvd));
  ASSERT_TRUE(picker_.Toggle(RowOfCategory(8)));
  // After DVD closes and Archos opens, saving writes one key per category number. Key 22 now reads
  // true (collapsed) and key 8 false.
  ASSERT_TRUE(picker_.SaveCategoryState(settings_));
  EXPECT_EQ(settings_.ReadSection("lstformat").size(), 28u) << "one key per number";
  EXPECT_TRUE(settings_.ReadBool("lstformat", "22", false));
  EXPECT_FALSE(settings_.ReadBool("lstformat", "8", true));

  // Rows 1 and 29 share the key "0": a stored expanded state opens both.
  ASSERT_TRUE(settings_.WriteString("lstformat", "0", "0"));
  // A separate picker is built from the saved file. Archos adds 7 rows, the category at index 0
  // adds 9, and the one at index 28 adds 3, because key 0 opens both.
  ProfilePicker rebuilt;
  rebuilt.Build(settings_);
  EXPECT_EQ(rebuilt.RowCount(), 31 + 7 + 9 + 3);
  ASSERT_TRUE(settings_.WriteString("settings", "FormatName", " archos 105 video (*.WMV) "));
  // The stored name matches Archos's third profile, despite the spaces and case. Archos now sits
  // at 8 + 9 = 17, below the nine open profiles, so the row is 20.
  EXPECT_EQ(rebuilt.SelectStored(settings_), 8 + 9 + 3);
}

// Rows are 20 high. Up to 18 rows, both heights are 20 per row plus 20: 3 rows give 80 and 18 give
// 380. From 19 rows the built list stays at 362, while the drop-down gives 400 at 19 and 386 at 20
// and 31.
TEST(PickerGeometry, ListHeights) {
  const struct {
    int rows, built, drop_down;
  } cases[] = {{3, 80, 80},    {17, 360, 360}, {18, 380, 380},
               {19, 362, 400}, {20, 362, 386}, {31, 362, 386}};
  for (const auto& c : cases) {
    EXPECT_EQ(BuiltListHeight(c.rows, 20), c.built) << c.rows;
    EXPECT_EQ(DropDownListHeight(c.rows), c.drop_down) << c.rows;
  }
}

// Each display text maps to at most one of video encoder, audio encoder or channel, and the match
// is strict. "pcm_mulaw" maps to nothing while "pcm_mulaw " with a trailing space does; "Stereo 2
// channels" misses because of its capital; and "mpeg4" is a stored value, not an item.
TEST(ListItems, DisplayTextsMapToWhatTheBoxesStore) {
  const struct {
    const char* item;
    std::optional<std::string> video, audio, channel;
  } cases[] = {
      {"mpeg-4", "mpeg4", {}, {}},
      {"XviD", "libxvid", {}, {}},
      {"h264", "libx264", {}, {}},
      {"mpeg2video", "mpeg2video", {}, {}},
      {"WMV2", "wmv2", {}, {}},
      {"mp3", {}, "libmp3lame", {}},
      {"AAC", {}, "libfaac", {}},
      {"ac-3", {}, "ac3", {}},
      {"ogg", {}, "vorbis", {}},
      {"amr_nb", {}, "libopencore_amrnb", {}},
      {"pcm_s16", {}, "pcm_s16le", {}},
      {"wma2", {}, "wmav2", {}},
      {"flac", {}, "libflac", {}},
      {"pcm_mulaw", {}, {}, {}},
      {"pcm_mulaw ", {}, "pcm_mulaw", {}},
      {"as source", {}, {}, "as source"},
      {"mono 1 channel", {}, {}, "1"},
      {"stereo 2 channels", {}, {}, "2"},
      {"Stereo 2 channels", {}, {}, {}},
      {"mpeg4", {}, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VideoEncoderForItem(c.item), c.video) << c.item;
    EXPECT_EQ(AudioEncoderForItem(c.item), c.audio) << c.item;
    EXPECT_EQ(ChannelForItem(c.item), c.channel) << c.item;
  }
}

// The percent is read after dropping the last character, whatever it is. "100" becomes 10, and the
// full-width sign in "200％" counts as one character, though UTF-8 spends three bytes on it.
TEST(ListItems, VolumeItemsDropTheirLastCharacter) {
  const struct {
    const char* item;
    std::optional<int> percent;
    std::optional<std::string> stored;
  } cases[] = {{"100%", 100, "256"}, {"150%", 150, "384"}, {"25%", 25, "64"}, {"400%", 400, "1024"},
               {"90%", 90, {}},      {"100", 10, {}},      {"%", {}, {}},     {"", {}, {}},
               {"loud%", {}, {}},    {"200％", 200, "512"}};
  for (const auto& c : cases) {
    EXPECT_EQ(VolumeItemPercent(c.item), c.percent) << c.item;
    // In these cases the stored value is 2.56 per percent: 100 gives 256 and 25 gives 64. For 90,
    // where the product would be 230.4, nothing is stored.
    if (c.percent) {
      EXPECT_EQ(VolumeForPercent(*c.percent), c.stored) << c.item;
    }
  }
}

// Absent sections fall back to defaults: format "null", extension "mp4", and audio encoder text
// "null". Section 403 has no video encoder key, so that list does not apply. iVideoSize=1 gives
// default index 1, and the absent volume index gives 0.
TEST(CatalogueKeys, DefaultsAndH264Extras) {
  const std::string dir = FreshDir("catalogue-keys");
  WriteText(dir + "/c.ini",
            "[formatInfo403]\nFormat=psp\nFileExt=mp4\nVideoSize=320x240,480x272\n"
            "iVideoSize=1\nparaBitExact=TRUE\nparaMaxBitrate=768\nparaBufferSize=0\n"
            "paraLevel=30\nparaQscale=-1\nparaGop=abc\nparaCoder=0\n"
            "[formatInfo2704]\nparaBitExact=false\nparaCoder=\n");
  const IniFile catalogue(dir + "/c.ini");
  EXPECT_EQ(ReadFormat(catalogue, 403), "psp");
  EXPECT_EQ(ReadFormat(catalogue, 1), "null");
  EXPECT_EQ(ReadFileExt(catalogue, 1), "mp4");
  EXPECT_EQ(ReadChoiceText(catalogue, 1, ProfileSetting::kAudioEncoder), "null");
  EXPECT_FALSE(ReadChoiceList(catalogue, 403, ProfileSetting::kVideoEncoder).applies);
  EXPECT_EQ(ReadChoiceList(catalogue, 403, ProfileSetting::kVideoSize).items,
            (Items{"320x240", "480x272"}));
  EXPECT_EQ(ReadDefaultIndex(catalogue, 403, ProfileSetting::kVideoSize), 1);
  EXPECT_EQ(ReadDefaultIndex(catalogue, 403, ProfileSetting::kVolume), 0);

  using Extras = std::vector<std::pair<std::string, std::string>>;
  // Only some H.264 extras are copied, in file order. paraBufferSize=0, paraQscale=-1 and
  // paraGop=abc stay behind, while paraCoder=0 is kept. Section 2704 yields none.
  EXPECT_EQ(H264ExtrasToCopy(catalogue, 403), (Extras{{"paraBitExact", "TRUE"},
                                                      {"paraMaxBitrate", "768"},
                                                      {"paraLevel", "30"},
                                                      {"paraCoder", "0"}}));
  EXPECT_EQ(H264ExtrasToCopy(catalogue, 2704), Extras{});
  // Copying writes the four keys under the profile's section, read back here through a lowercase
  // section name.
  IniFile settings(dir + "/s.ini");
  ASSERT_TRUE(CopyH264Extras(catalogue, settings, 403));
  EXPECT_EQ(settings.ReadSection("formatInfo403").size(), 4u);
  EXPECT_EQ(settings.ReadInteger("formatinfo403", "paraLevel", 0), 30);
}

}  // namespace
}  // namespace kestrel::settings
