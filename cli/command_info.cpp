// kestrel-cli info: what the media probe reports about files, as text or JSON.
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "cli/command_registry.h"
#include "jobs/source_facts.h"
#include "medialib/file_names.h"
#include "medialib/library_loader.h"
#include "medialib/text_utils.h"
#include "probe/av_probe.h"

namespace kestrel::cli {

namespace {

// Printed to standard output for --help, and to standard error after the usage error of no file
// given.
constexpr const char* kInfoHelp =
    "Usage: kestrel-cli info [--json] [--] FILE...\n"
    "\n"
    "Probes each FILE and prints its container and stream information.\n"
    "A file that cannot be probed is reported on standard error and the others\n"
    "are still probed.\n"
    "\n"
    "Options:\n"
    "  --json     print one JSON array with, per probed file, the file record and\n"
    "             the record of every stream (for scripts)\n"
    "  --         end of options; later arguments are file names even when they\n"
    "             begin with '-'\n"
    "  -h, --help show this text\n"
    "\n"
    "Exit status: 0 when every file was probed, 1 when one or more could not be,\n"
    "2 on a usage error.\n";

struct InfoOptions {
  bool json = false;
  std::vector<std::string> files;
};

// The length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one
// (a stray continuation byte, a cut or overlong sequence, a surrogate, beyond U+10FFFF).
size_t Utf8SequenceLength(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  std::uint32_t code = 0;
  // Leads C0 and C1 could only begin overlong two-byte forms, and F5 to FF would exceed U+10FFFF,
  // so they are rejected here together with stray continuation bytes 80 to BF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, so no byte past the end is read.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds 6 bits: E2 82 AC gives ((0x2 << 6 | 0x02) << 6) | 0x2C = 0x20AC.
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Two-byte overlongs were already excluded by the lead range; here E0 80 80 (code 0) fails, as
  // do ED A0 80 (U+D800, a surrogate) and F4 90 80 80 (U+110000).
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

// A JSON string. File names are bytes: a byte that is not part of valid UTF-8 is written
// as the escape \udcXX (the convention that decodes back to the same byte), so the text
// stays valid JSON whatever the name holds.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char escaped[8];
    if (c >= 0x80) {
      if (const size_t length = Utf8SequenceLength(text, i); length > 0) {
        out.append(text, i, length);
        i += length - 1;
      } else {
        std::snprintf(escaped, sizeof escaped, "\\udc%02x", c);
        out += escaped;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Collects "key": value members of one JSON object.
class JsonObject {
 public:
  JsonObject& Add(const char* key, const std::string& value) { return Raw(key, JsonString(value)); }
  // Any integral type, bool and char included, is written as a number through std::to_string.
  template <typename Integer>
  requires std::is_integral_v<Integer> JsonObject& Add(const char* key, Integer value) {
    return Raw(key, std::to_string(value));
  }
  JsonObject& Add(const char* key, float value) {
    char text[32];
    // %.6g keeps six significant digits: 1.7777778 is written as 1.77778.
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    return Raw(key, text);
  }
  // The value is inserted as already formatted JSON, which is how nested objects and arrays are
  // added; the key is still escaped, and duplicate keys are not checked.
  JsonObject& Raw(const char* key, const std::string& json) {
    members_ += (members_.empty() ? "" : ", ") + JsonString(key) + ": " + json;
    return *this;
  }
  std::string Text() const { return "{" + members_ + "}"; }

 private:
  std::string members_;
};

// Each field reaches the Add overload of its own type: text through JsonString, numbers through
// the integral or float overloads.
std::string FileRecordJson(const TFileStreamInfo& info) {
  return JsonObject()
      .Add("StartTime", info.StartTime)
      .Add("Duration", info.Duration)
      .Add("BitRate", info.BitRate)
      .Add("TimeStamp", info.TimeStamp)
      .Add("Year", info.Year)
      .Add("Track", info.Track)
      .Add("Title", info.Title)
      .Add("Author", info.Author)
      .Add("Copyright", info.Copyright)
      .Add("Comment", info.Comment)
      .Add("Album", info.Album)
      .Add("Genre", info.Genre)
      .Text();
}

// Video and audio records both have these fields, so one template writes them for either.
template <typename Record>
JsonObject& AddCommonStreamFields(JsonObject& object, const Record& info) {
  return object.Add("Language", info.Language)
      .Add("StartTime", info.StartTime)
      .Add("StartTimeUS", info.StartTimeUS)
      .Add("Duration", info.Duration)
      .Add("DurationUS", info.DurationUS)
      .Add("BitRate", info.BitRate);
}

// Scripts look streams up by the codec's name; the decoder is named beside it.
std::string StreamJson(TAVProbe& probe, int index) {
  JsonObject object;
  object.Add("Index", index)
      .Add("CodecName", probe.StreamCodecName(index))
      .Add("Decoder", probe.StreamDecoderName(index));
  if (probe.IsVideoStream(index)) {
    TVideoStreamInfo info;
    probe.GetVideoStreamInfo(index, info);
    // Type is added before the common fields, so it comes fourth in every stream object, right
    // after the index and the two names.
    AddCommonStreamFields(object.Add("Type", std::string("Video")), info)
        .Add("Height", info.Height)
        .Add("Width", info.Width)
        .Add("DisplayAspectRatio", info.DisplayAspectRatio)
        .Add("PixelAspectNum", info.PixelAspectNum)
        .Add("PixelAspectDen", info.PixelAspectDen)
        .Add("PixelFormat", info.PixelFormat)
        .Add("FrameRateNum", info.FrameRateNum)
        .Add("FrameRateDen", info.FrameRateDen)
        .Add("Rotation", info.Rotation);
  } else if (probe.IsAudioStream(index)) {
    TAudioStreamInfo info;
    probe.GetAudioStreamInfo(index, info);
    AddCommonStreamFields(object.Add("Type", std::string("Audio")), info)
        .Add("Channels", info.Channels)
        .Add("SampleRate", info.SampleRate)
        .Add("SampleFormat", info.SampleFormat);
  } else {
    // Other streams, such as subtitles, get only the index, the names and the name of their media
    // type.
    object.Add("Type", MediaTypeName(probe.StreamType(index)));
  }
  return object.Text();
}

std::string ProbeJson(TAVProbe& probe) {
  TFileStreamInfo file;
  probe.GetFileStreamInfo(file);
  std::string streams;
  // The stream objects are joined with commas here and wrapped in brackets through Raw below.
  for (int i = 0; i < probe.StreamCount(); ++i) streams += (i ? ", " : "") + StreamJson(probe, i);
  return JsonObject()
      .Add("FileName", probe.FileName())
      .Add("FormatName", probe.FormatName())
      .Add("FileSize", probe.FileSize())
      .Add("StreamCount", probe.StreamCount())
      .Add("ProgramCount", probe.ProgramCount())
      .Add("VideoStreamCount", probe.VideoStreamCount())
      .Add("AudioStreamCount", probe.AudioStreamCount())
      .Add("SubtitleStreamCount", probe.SubtitleStreamCount())
      .Add("FirstVideoStreamIndex", probe.FirstVideoStreamIndex())
      .Add("FirstAudioStreamIndex", probe.FirstAudioStreamIndex())
      .Add("FirstSubtitleStreamIndex", probe.FirstSubtitleStreamIndex())
      .Add("DefaultStreamIndex", probe.DefaultStreamIndex())
      .Raw("File", FileRecordJson(file))
      .Raw("Streams", "[" + streams + "]")
      .Text();
}

// The text with Unix line ends, as a terminal expects.
std::string UnixLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// Returns 0, or 2 after printing the problem.
int ParseArguments(const std::vector<std::string>& args, InfoOptions& options, bool& help) {
  // Once "--" is seen, every later argument is a file, even "-h" or "--json".
  bool options_ended = false;
  for (const std::string& arg : args) {
    if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && (arg == "--help" || arg == "-h")) {
      help = true;
    } else if (!options_ended && arg == "--json") {
      options.json = true;
    } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "kestrel-cli info: unknown option '%s'\n", arg.c_str());
      return 2;
    } else {
      options.files.push_back(arg);
    }
  }
  // With --help, a missing file list is not an error.
  if (!help && options.files.empty()) {
    std::fprintf(stderr, "kestrel-cli info: no file given\n%s", kInfoHelp);
    return 2;
  }
  return 0;
}

int RunInfo(const std::vector<std::string>& args) {
  InfoOptions options;
  bool help = false;
  if (int status = ParseArguments(args, options, help); status != 0) return status;
  if (help) {
    std::fputs(kInfoHelp, stdout);
    return 0;
  }
  // The libraries are loaded only after the arguments are accepted, so help and usage errors work
  // without them.
  if (!LoadLibs(kProbeLibs)) {
    std::fprintf(stderr, "kestrel-cli info: %s\n", LastError().c_str());
    return 1;
  }

  int status = 0;
  std::string json;
  // One probe serves every file, and CloseFile at the end of each successful iteration frees it
  // for the next.
  TAVProbe probe;
  for (const std::string& file : options.files) {
    // A FIFO would block the probe and a device never ends.
    if (std::string problem = jobs::SourceFileProblem(file); !problem.empty()) {
      std::fprintf(stderr, "%s\n", problem.c_str());
      status = 1;
      continue;
    }
    if (!probe.LoadFile(LocalFilePath(file))) {
      std::fprintf(stderr, "%s\n", probe.LastErrMsg().c_str());
      status = 1;
      continue;
    }
    if (options.json) {
      // The JSON is gathered and printed once at the end, so standard output holds a single array
      // while errors for failed files go to standard error.
      json += (json.empty() ? "[\n  " : ",\n  ") + ProbeJson(probe);
    } else {
      std::string text;
      probe.GetFileInfoText(text);
      std::fputs(UnixLines(text).c_str(), stdout);
      std::fputs("\n", stdout);
    }
    probe.CloseFile();
  }
  // When no file could be probed, the output is still a valid empty array.
  if (options.json) std::fputs((json.empty() ? "[]\n" : json + "\n]\n").c_str(), stdout);
  return status;
}

// A static registrar adds the command to the shared list during start-up, before main looks
// commands up by name.
const CommandRegistrar kInfoCommand("info", "print container and stream information of media files",
                                    RunInfo);

}  // namespace

}  // namespace kestrel::cli
