/*
 * Holds the open dialog's filter table. The extensions named by every entry except the last also
 * decide which files inside a folder are taken as media. ExpandFolders turns dropped or chosen
 * paths into the file list handed on for adding: plain paths are passed through unchanged, and
 * each folder is replaced by its media files.
 */
#include "jobs/open_file_filter.h"

#include <algorithm>
#include <filesystem>

#include "jobs/option_text.h"

namespace kestrel::jobs {

const std::vector<TFileFilterEntry>& OpenFileFilter() {
  // The static is built on the first call and shared by every later one.
  static const std::vector<TFileFilterEntry> entries = {
      {"All Supported Video Formats",
       "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.3G2;*.M4V;*.MP4;*.MPG;*.MPEG;*."
       "DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;"},
      {"All Supported Audio Formats",
       "*.MP3;*.AAC;*.WAV;*.WMA;*.OGG;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*."
       "OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;"},
      {"AVI files (*.avi)", "*.avi"},
      {"MPEG4 files (*.mp4)", "*.mp4"},
      {"MPEG files (*.mpg,*.mpeg)", "*.mpg;*.mpeg"},
      {"3GP files (*.3gp,*.3g2)", "*.3gp;*.3g2"},
      {"iTunes Video files (*.m4v)", "*.m4v"},
      {"Windows Media files (*.wmv,*.asf)", "*.wmv;*.asf"},
      {"Real Media files (*.rm,*.rmvb)", "*.rm;*.rmvb"},
      {"Video CD files (*.dat)", "*.dat"},
      {"QuickTime files (*.mov)", "*.mov"},
      {"Flash Video files (*.flv)", "*.flv"},
      {"Matroska Video files (*.mkv)", "*.mkv"},
      {"MJPEG Video files (*.mjpg,*.mjpeg)", "*.mjpg;*.mjpeg"},
      {"Animated GIF files (*.gif)", "*.gif"},
      {"H.264/MPEG4 AVC Video files (*.mts,*.m2ts)", "*.mts;*.m2ts"},
      {"DVD video object files (*.vob)", "*.vob"},
      {"MPEG-1 Video files (*.mpv)", "*.mpv"},
      {"Video Transport Stream files (*.ts)", "*.ts"},
      {"TP Video files (*.tp)", "*.tp"},
      {"Macromedia Flash files (*.swf)", "*.swf"},
      {"MP3 Audio files (*.mp3)", "*.mp3"},
      {"Advanced Audio Coding files (*.aac)", "*.aac"},
      {"Monkey's Audio files (*.ape)", "*.ape"},
      {"Ogg Vorbis Audio files (*.ogg)", "*.ogg"},
      {"Windows Media Audio files (*.wma)", "*.wma"},
      {"MusePack Audio files (*.mpc)", "*.mpc"},
      {"MPEG Audio files (*.mpa)", "*.mpa"},
      {"MPEG-4 Audio files (*.m4a)", "*.m4a"},
      {"Matroska Audio files (*.mka)", "*.mka"},
      {"DTS Audio files (*.dts)", "*.dts"},
      {"Audio Codec 3 files (*.ac3)", "*.ac3"},
      {"Speex Audio files (*.spx)", "*.spx"},
      {"Real Audio files (*.ra,*.ram)", "*.ra;*.ram"},
      {"MPEG Layer II Compressed Audio files (*.mp2)", "*.mp2"},
      {"All files (*.*)", "*.*"},
  };
  return entries;
}

std::vector<std::string> PatternsOf(const TFileFilterEntry& entry) {
  std::vector<std::string> patterns;
  std::string_view rest = entry.patterns;
  while (!rest.empty()) {
    // find gives npos when no ';' is left, so the minimum makes the rest of the text one pattern.
    const size_t end = std::min(rest.find(';'), rest.size());
    // Empty pieces, as in ";;", give no pattern.
    if (end > 0) patterns.emplace_back(rest.substr(0, end));
    // Without the minimum, a last pattern with no ';' after it would remove one character past the
    // end. For "*.mpg;*.mpeg" this gives "*.mpg" and then "*.mpeg".
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return patterns;
}

const std::vector<std::string>& MediaExtensions() {
  static const std::vector<std::string> extensions = [] {
    std::vector<std::string> found;
    const auto& entries = OpenFileFilter();
    // The `i + 1` bound leaves out the last entry, "All files", so "*" never becomes an extension.
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
      for (const std::string& pattern : PatternsOf(entries[i])) {
        // Every pattern starts with "*.", which substr(2) drops. The first two entries list
        // extensions in upper case, so lowering lets them match the later entries. "ogg" appears
        // several times but is kept once, in the order it first appears.
        const std::string extension = Lower(std::string_view(pattern).substr(2));  // "*."
        if (std::find(found.begin(), found.end(), extension) == found.end())
          found.push_back(extension);
      }
    }
    return found;
  }();
  return extensions;
}

bool IsMediaFileName(std::string_view name) {
  // A dot counts only when it comes after the last '/': "dir.v/file" has no extension. A name
  // ending in '.' gives an empty extension, which is in no entry.
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return false;
  const std::string extension = Lower(name.substr(dot + 1));
  const auto& known = MediaExtensions();
  return std::find(known.begin(), known.end(), extension) != known.end();
}

std::vector<std::string> ExpandFolders(const std::vector<std::string>& paths) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    std::error_code ec;
    // If the check fails, the path is taken as a file, so paths that do not exist are kept for Add
    // to report.
    if (!fs::is_directory(path, ec)) {
      files.push_back(path);
      continue;
    }
    std::vector<std::string> found;
    // The constructor's error stops the loop before it starts. An error from increment ends the
    // walk but keeps the files already found.
    for (fs::recursive_directory_iterator
             it(path, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      if (it->is_regular_file(type_ec) && IsMediaFileName(it->path().native()))
        found.push_back(it->path().native());
    }
    // Sorting is done per folder, so each folder's files follow in the order the paths were given.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

}  // namespace kestrel::jobs
