/*
 * Holds the picker's built-in category table and the lookups over it. PickerTable() builds the
 * table from MakeTable() on its first call and hands out that one vector from then on.
 * ListedProfiles() flattens the table into one entry per profile, in row then position order.
 * ProfileName, CurrentProfileName and ListedCodes all work from that flattened list and rebuild it
 * on each call. Every name is a string_view of a string literal, so the views these functions
 * return stay valid after the temporary vectors that carried them are gone.
 */
#include "settings/profile_table.h"

#include <algorithm>

#include "settings/ini_document.h"

namespace kestrel::settings {

namespace {

// Shared by row 12 and its shortcut row, so the two always list the same names at the same
// positions; each CategoryRow stores its own copy of the vector.
const std::vector<std::string_view> kXboxNames = {"Microsoft Xbox WMV Video (*.wmv)",
                                                  "Microsoft Xbox AVI Video (*.avi)",
                                                  "Microsoft Xbox MPEG-4 Video (*.mp4)"};

// Shared the same way by row 26 and its shortcut. Positions 0 to 9 give codes 2600 to 2609.
const std::vector<std::string_view> kGeneralVideoNames = {"MPEG-1 Video (*.mpg)",
                                                          "MPEG-2 Video (*.mpg)",
                                                          "MPEG-4 Video (*.mp4)",
                                                          "H.264/MPEG-4 AVC Video (*.mp4)",
                                                          "AVI Video (*.avi)",
                                                          "WMV Video (*.wmv)",
                                                          "Divx Video (*.avi)",
                                                          "Xvid Video (*.avi)",
                                                          "DV - NTSC - Digital Video Format (*.dv)",
                                                          "DV - PAL - Digital Video Format (*.dv)"};

// Shared by row 27 (kAudioCodeBase) and its shortcut. Positions 0 to 6 give codes 2700 to 2706.
const std::vector<std::string_view> kGeneralAudioNames = {
    "MP3 MPEG Layer-3 Audio (*.mp3)", "AAC Advanced Audio Codec (*.aac)",
    "M4A MPEG-4 Audio (*.m4a)",       "WMA - Windows Media Audio (*.wma)",
    "WAV - Waveform Audio (*.wav)",   "OGG Vorbis Audio Codec (*.ogg)",
    "AC-3 Audio Codec (*.ac3)"};

// Names that settings files written by earlier versions may hold, by profile code: the
// listed names were spelled right since. A stored name found here reads as today's name.
struct FormerName {
  int code;
  std::string_view name;
};
// Each entry pairs a former spelling with the code of the profile that name now maps to. The code
// is 100 x code base + position, so 904 is row 9, position 4, and its name today is whatever that
// position of the table holds.
const FormerName kFormerNames[] = {
    {2, "iPod MPEG-4 Excellent (320 x 240)(*.mp4)"},
    {3, "iPod MPEG-4 Normal (320 x 240)(*.mp4)"},
    {4, "iPod MPEG-4 Mini (320 x 240)(*.mp4)"},
    {904, "Creative Zen Vison Video (*.avi)"},
    {905, "Creative Zen Vison M Video (*.avi)"},
    {906, "Creative Zen Vison W Video (*.avi)"},
    {1300, "Nitendeo Wii AVI Video (*.avi)"},
    {1301, "Nitendeo Wii MOV Video (*.mov)"},
    {1400, "Mobile Phone 3GP h263 Video(*.3gp)"},
    {1401, "Mobile Phone 3GP MPEG-4 Video(*.3gp)"},
    {1402, "Mobile Phone 3GP2 h263 Video(*.3gp)"},
    {1403, "Mobile Phone 3GP2 MPEG-4 Video(*.3gp)"},
    {1404, "Mobile Phone MPEG-4 Video(*.mp4)"},
    {1500, "BlackBerry MPEG-4 Video(*.mp4)"},
    {1800, "MOV - Quick Time Video (*.mov)"},
    {2200, "DVD - NTSC MPEG-2 Moive (*.mpg)"},
    {2201, "DVD - PAL MPEG-2 Moive (*.mpg)"},
    {2300, "SVCD - NTSC MPEG-2 Moive (*.mpg)"},
    {2301, "SVCD - PAL MPEG-2 Moive (*.mpg)"},
    {2400, "VCD - NTSC MPEG-1 Moive (*.mpg)"},
    {2401, "VCD - PAL MPEG-1 Moive (*.mpg)"},
    {2608, "DV - NTSC -Digital Video Format (*.dv)"},
    {2609, "DV - PAL -Digital Video Format (*.dv)"},
    {2701, "AAC Advenced Audio Codec (*.aac)"},
    {2703, "WMA - Windows Meida Audio (*.wma)"},

};

// Each brace is {number, code base, label, names, icon list}. Rows 0 to 27 use one value for both
// number and code base, so their profile codes start at 100 x row; for example, row 1 with five
// names gives codes 100 to 104.
std::vector<CategoryRow> MakeTable() {
  // The general icon list, used by every row except the last three.
  const IconList g = IconList::kGeneral;
  return {
      {0,
       0,
       "Apple iPod",
       {"iPod Video MPEG-4 (*.mp4)", "iPod Video H.264 (*.mp4)",
        "iPod MPEG-4 Excellent (320 x 240) (*.mp4)", "iPod MPEG-4 Normal (320 x 240) (*.mp4)",
        "iPod MPEG-4 Mini (320 x 240) (*.mp4)", "iPod Touch MPEG-4 Excellent (*.mp4)",
        "iPod Touch MPEG-4 (480 x 320) (*.mp4)", "iPod Touch MPEG-4 (320 x 240) (*.mp4)",
        "iPod Touch MPEG-4 Wide Screen (*.mp4)"},
       g},
      {1,
       1,
       "Apple iPhone",
       {"iPhone MPEG-4 Extra Video (*.mp4)", "iPhone MPEG-4 Wide Screen (*.mp4)",
        "iPhone MPEG-4 Movie (*.mp4)", "iPhone Movie for 480p TV Out (*.mp4)",
        "iPhone Movie for 576p TV Out (*.mp4)"},
       g},
      {2,
       2,
       "Apple TV",
       {"Apple TV (640 x 480) MPEG-4 Excellent (*.mp4)",
        "Apple TV (640 x 480) MPEG-4 Normal (*.mp4)", "Apple TV (640 x 480) MPEG-4 Mini (*.mp4)",
        "Apple H.264 (320 x 240) (*.mp4)", "Apple H.264 480P (640 x 480) (*.mp4)",
        "Apple H.264 720p (1280 x 720) (*.mp4)"},
       g},
      {3, 3, "GPhone", {"GPhone MPEG-4 Movie (*.mp4)"}, g},
      {4,
       4,
       "Sony PSP",
       {"PSP MPEG-4 Excellent Quality (*.mp4)", "PSP MPEG-4 Normal Quality (*.mp4)",
        "PSP MPEG-4 Mini Size (*.mp4)", "PSP H.264/AVC Video (*.mp4)", "PSP Video (480P) (*.mp4)"},
       g},
      {5,
       5,
       "Sony PS3",
       {"PS3 MPEG-4 Video (480P) (*.mp4)", "PS3 MPEG-4 Video (480P) Excellent (*.mp4)",
        "PS3 MPEG-4 Video (720P) (*.mp4)", "PS3 MPEG-4 Video (1080P) (*.mp4)"},
       g},
      {6,
       6,
       "Microsoft Zune",
       {"Microsoft Zune MPEG-4 Video (*.mp4)", "Microsoft Zune MPEG-4 AVC Video (*.mp4)",
        "Microsoft Zune Windows Media Video (*.wmv)"},
       g},
      {7,
       7,
       "Sony Walkman",
       {"Sony Walkman MPEG-4 Video (*.mp4)", "Sony Walkman AVC Video (*.mp4)",
        "Sony Walkman WMV Video (*.wmv)"},
       g},
      {8,
       8,
       "Archos",
       {"Archos H.264 Video (*.mp4)", "Archos MPEG4 Video (*.mp4)", "Archos 105 Video (*.wmv)",
        "Archos 404/405 Video (*.avi)", "Archos 504/604 Video (*.avi)",
        "Archos 605/705/TV+ Video (*.avi)", "Archos AV500/700 Video (*.avi)"},
       g},
      {9,
       9,
       "Creative Zen",
       {"Creative Zen H.264 Video (*.mp4)", "Creative Zen MPEG4 Video (*.mp4)",
        "Creative Zen Xvid Video (*.avi)", "Creative Zen X-Fi Video (*.avi)",
        "Creative Zen Vision Video (*.avi)", "Creative Zen Vision M Video (*.avi)",
        "Creative Zen Vision W Video (*.avi)"},
       g},
      {10,
       10,
       "iRiver",
       {"iRiver H.264 Video (*.mp4)", "iRiver MPEG4 Video (*.mp4)", "iRiver WMV Video (*.wmv)",
        "iRiver Xvid Video (*.avi)", "iRiver E10 Video (*.avi)", "iRiver U10/Clix Video (*.avi)",
        "iRiver B20/X20/Clix 2/E100/Lplayer Video (*.avi)",
        "iRiver Spinn/D28/DICPLE D30 Video (*.avi)", "iRiver P10/P20 Video (*.avi)",
        "iRiver PMP-120/140/IMP-1000/1100 Video (*.avi)"},
       g},
      {11,
       11,
       "Sandisk Sansa",
       {"Sandisk Sansa AVI Video (*.avi)", "Sandisk Sansa WMV Video (*.wmv)",
        "Sandisk Sansa MPEG-4 Video (*.mp4)"},
       g},
      {12, 12, "Microsoft Xbox 360", kXboxNames, g},
      {13,
       13,
       "Nintendo Wii",
       {"Nintendo Wii AVI Video (*.avi)", "Nintendo Wii MOV Video (*.mov)"},
       g},
      {14,
       14,
       "Mobile Phone",
       {"Mobile Phone 3GP H.263 Video (*.3gp)", "Mobile Phone 3GP MPEG-4 Video (*.3gp)",
        "Mobile Phone 3GP2 H.263 Video (*.3gp)", "Mobile Phone 3GP2 MPEG-4 Video (*.3gp)",
        "Mobile Phone MPEG-4 Video (*.mp4)", "Nokia N Series MPEG-4 Video(*.mp4)"},
       g},
      {15, 15, "BlackBerry", {"BlackBerry MPEG-4 Video (*.mp4)"}, g},
      {16, 16, "Nokia", {"Nokia N Series MPEG-4 Video (*.mp4)"}, g},
      {17,
       17,
       "Windows Mobile",
       {"Dell Axim 51 Video (*.wmv)", "Dell Axim 51V Video (*.wmv)",
        "HP iPAQ hw6500 Series Video (*.wmv)", "HP iPAQ hx2000/rx3000/rx1900 Series Video (*.wmv)",
        "HP iPAQ hx4700 Series Video (*.wmv)", "Palm Treo Series Video (*.wmv)",
        "HTC Touch Diamond Video (*.wmv)", "General Pocket PC Video (*.wmv)"},
       g},
      {18, 18, "QuickTime Video - MOV", {"MOV - QuickTime Video (*.mov)"}, g},
      {19, 19, "Flash Video", {"Flash Video Format (*.flv)", "Flash SWF Format (*.swf)"}, g},
      {20, 20, "Toshiba Gigabeat", {"Toshiba Gigabeat WMV Movie (*.wmv)"}, g},
      {21,
       21,
       "HD Video",
       {"HD AVI Video (*.avi)", "HD Divx Video (*.avi)", "HD H.264/MPEG-4 AVC Video (*.mp4)",
        "HD MOV Video (*.mov)", "HD WMV Video (*.wmv)", "HD MPEG-4 Video (*.mp4)",
        "HD Xvid Video (*.avi)", "HD MPEG2-PS Video (*.mpg)", "HD MPEG2-TS Video (*.ts)"},
       g},
      {22,
       22,
       "DVD Video",
       {"DVD - NTSC MPEG-2 Movie (*.mpg)", "DVD - PAL MPEG-2 Movie (*.mpg)"},
       g},
      {23,
       23,
       "SVCD Video",
       {"SVCD - NTSC MPEG-2 Movie (*.mpg)", "SVCD - PAL MPEG-2 Movie (*.mpg)"},
       g},
      {24,
       24,
       "VCD Video",
       {"VCD - NTSC MPEG-1 Movie (*.mpg)", "VCD - PAL MPEG-1 Movie (*.mpg)"},
       g},
      {25, 25, "Matroska Video - MKV", {"MKV - Matroska Video (*.mkv)"}, g},
      {26, 26, "General Video Formats", kGeneralVideoNames, g},
      {27, 27, "General Audio Formats", kGeneralAudioNames, g},
      // The shortcuts at the end say so: a user reading the list meets these names twice.
      {0, 12, "Shortcut: Microsoft Xbox 360", kXboxNames, IconList::kConsole},
      {1, 26, "Shortcut: General Video Formats", kGeneralVideoNames, IconList::kConsole},
      {2, 27, "Shortcut: General Audio Formats", kGeneralAudioNames, IconList::kConsole},
  };
}

}  // namespace

// As a function-local static, the table is built once on first use (that initialization is
// thread-safe since C++11), and every caller gets a reference to the same vector.
const std::vector<CategoryRow>& PickerTable() {
  static const std::vector<CategoryRow> table = MakeTable();
  return table;
}

// Walks every row, shortcuts included, so codes 1200 to 1202, 2600 to 2609 and 2700 to 2706 each
// appear twice with the same name: once under their own row and once under the shortcut row. The
// vector is built anew on each call.
std::vector<ListedProfile> ListedProfiles() {
  std::vector<ListedProfile> profiles;
  const auto& table = PickerTable();
  for (size_t row = 0; row < table.size(); ++row) {
    for (size_t p = 0; p < table[row].names.size(); ++p) {
      // table_row and position are the loop indices and the code comes from ProfileCode, so row 4,
      // position 2 gives code 402.
      profiles.push_back({static_cast<int>(row), static_cast<int>(p),
                          ProfileCode(table[row].code_base, static_cast<int>(p)),
                          table[row].names[p]});
    }
  }
  return profiles;
}

// A linear search over a freshly built list. For a code listed twice, the first match (the
// original row, not the shortcut) is returned. An unlisted code returns an empty view.
std::string_view ProfileName(int code) {
  for (const ListedProfile& profile : ListedProfiles())
    if (profile.code == code) return profile.name;
  return {};
}

// An entry that matches both the name and the stored code wins at once. Otherwise the first entry
// that matches by name alone is used, and with no match at all the stored name itself comes back.
// Because the result may view `stored_name`, a caller has to copy it while that string is still
// alive.
std::string_view CurrentProfileName(std::string_view stored_name, int stored_code) {
  const FormerName* by_name = nullptr;
  for (const FormerName& former : kFormerNames) {
    if (!SameName(former.name, stored_name)) continue;
    if (former.code == stored_code) return ProfileName(former.code);
    // Only the first name match is remembered, so when no entry also matches the code, the
    // earliest such entry in kFormerNames decides the result.
    if (!by_name) by_name = &former;
  }
  // A name that is not among the former spellings, including one already spelled the current way,
  // is returned unchanged even when its code is unknown.
  return by_name ? ProfileName(by_name->code) : stored_name;
}

// Sorting and then std::unique drops the second copies that the shortcut rows add. std::unique
// removes only adjacent duplicates, which the sort guarantees here.
std::vector<int> ListedCodes() {
  std::vector<int> codes;
  for (const ListedProfile& profile : ListedProfiles()) codes.push_back(profile.code);
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}

}  // namespace kestrel::settings
