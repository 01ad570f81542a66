/*
 * Turns the convert command's arguments into a ConvertOptions, and holds the --help text.
 * OptionTable builds one row per option: its name, whether it takes a value, and a handler that
 * checks the value and writes it into a field of the options or of their edits record.
 * ParseConvertOptions walks the arguments, finds each option's row, and hands the handler its
 * value. It stops at the first error text any handler returns. The handlers hold references into
 * the ConvertOptions they were built from, so the table is only usable while that object lives,
 * and ParseConvertOptions builds it from the very object it fills.
 */
#include "cli/command_convert_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "medialib/media_logger.h"

namespace kestrel::cli {

// The defaults and ranges stated here are the ones the option table below enforces (for example
// 1..64 for --jobs, 0..255 for --image-alpha), so a changed limit there needs its line here
// changed too.
const char* const kConvertHelp =
    "Usage: kestrel-cli convert [OPTIONS] [--] FILE...\n"
    "\n"
    "Converts each FILE with an output profile, using the settings file and the profile\n"
    "catalogue of the windows (a profile tuned there converts the same here). Each file\n"
    "becomes NAME_(new).EXT in the output folder; an existing file is never overwritten.\n"
    "The settings file itself is not changed; a profile never tuned there converts with\n"
    "the catalogue's default choices.\n"
    "\n"
    "Output:\n"
    "  --profile CODE|NAME      the profile, by code or name ('kestrel-cli profiles');\n"
    "                           default: the current profile of the settings file\n"
    "  --output-dir DIR         folder of the converted files, created when missing;\n"
    "                           default: the output folder of the settings file\n"
    "  --zoom full|lbox|pan|center\n"
    "                           how the picture fills the profile's frame size\n"
    "                           (default: the profile's)\n"
    "  --frame-size-answer yes|no\n"
    "                           the answer when the profile's frame size cannot be read:\n"
    "                           yes converts at 320x240, no at the source's size (default)\n"
    "  -x NAME=VALUE            an extra engine option line for every output (repeatable);\n"
    "                           a plug-in (-x vhook=PATH ARGS) is named by its absolute\n"
    "                           path and runs inside the program: if it crashes, the\n"
    "                           program ends with it\n"
    "  --jobs N                 files converted at once (default: automatic, one when\n"
    "                           the video encoder uses every core itself, else one\n"
    "                           per core, at most 4)\n"
    "  --open-folder            open the output folder when the last file has converted\n"
    "  --copy-when-fits         copy a stream as it is when it already fits the profile\n"
    "                           (same codec, size, rate and aspect, or sample rate and\n"
    "                           channels, bit rate not above) and the edits leave it alone;\n"
    "                           a trimmed copy starts at the keyframe at or before the cut\n"
    "\n"
    "Edits (applied to every FILE):\n"
    "  --trim START[,LENGTH]    convert from START seconds, LENGTH seconds long\n"
    "                           (decimals allowed; no LENGTH: to the end)\n"
    "  --crop T,L,B,R           source pixels cut from the top, left, bottom and right\n"
    "  --text TEXT              a text mark\n"
    "  --font FACE              its font face (default \"MS Sans Serif\" or a similar one)\n"
    "  --font-size POINTS       its size (default 8)\n"
    "  --font-color RRGGBB      its colour, hexadecimal, '#' allowed (default 000000)\n"
    "  --font-style STYLES      any of bold,italic,underline,strikeout, comma separated\n"
    "  --text-pos X,Y           its top-left corner in source pixels (default 0,0)\n"
    "  --image BMP              an image mark read from a BMP file\n"
    "  --image-pos X,Y          its top-left corner in source pixels (default 0,0)\n"
    "  --image-alpha 0..255     its weight in the alpha blend (default 168)\n"
    "  --image-style N          1 alpha blend (default), any other number multiply\n"
    "  --brightness 0..512      255 leaves the picture as it is (default)\n"
    "  --contrast -100..100     0 leaves it (default)\n"
    "  --saturation 0..512      255 leaves it (default)\n"
    "  --exposure -255..512     0 leaves it (default)\n"
    "  --process-text           draw the text before the colour changes (they change it too)\n"
    "  --process-image          draw the image before the colour changes\n"
    "\n"
    "Other:\n"
    "  --print-options          convert nothing (no folder is made); print for each file\n"
    "                           one line with the input's option arguments ending with\n"
    "                           '-i FILE' and one with the output's ending with the\n"
    "                           destination, as the engine receives them, quoted for a\n"
    "                           POSIX shell ($'...' for names with line breaks)\n"
    "  --no-hook                pictures skip the per-picture hook (for measuring what it\n"
    "                           costs); refused together with marks or colour changes\n"
    "  --log-level LEVEL        show the media libraries' and the converter's messages\n"
    "                           on standard error: quiet, panic, fatal, error, warning,\n"
    "                           info, verbose or debug (by default none: a file that\n"
    "                           does not convert is told in one sentence)\n"
    "  --                       end of options\n"
    "  -h, --help               show this text\n"
    "\n"
    "On a terminal a progress line shows the file, its percentage, the frames per\n"
    "second, the time spent and the time left; otherwise plain lines are printed.\n"
    "Each file is written under a hidden name (.kestrel-part-...) and renamed when it is\n"
    "complete; what a failed job wrote is removed. Ctrl-C, SIGTERM, SIGHUP and a closed\n"
    "output pipe stop cleanly: the file being written is closed cleanly and kept as\n"
    "NAME_(new) (partial).EXT; a second Ctrl-C ends at once (the next run in that folder\n"
    "removes the hidden file).\n"
    "\n"
    "Exit status: 0 when every file converted, 1 when a file could not be converted\n"
    "(each is listed with its error), 2 on a usage error, 130 when stopped. A file whose\n"
    "source ended well before the length it had when the run began counts as converted\n"
    "(it holds what was read) and is listed with a warning.\n";

namespace {

using Handler = std::function<std::string(const std::string& value)>;

// A row with takes_value false is a flag; its handler is called with an empty string. Every
// handler returns an empty string on success and an error message otherwise.
struct OptionRow {
  const char* name;
  bool takes_value;
  Handler handle;
};

std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
  // std::getline yields no piece after a trailing separator, so one is added here. "1,2," gives
  // {"1","2",""}, "," gives {"",""}, and an empty text gives no parts at all.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

std::optional<long> ParseLong(const std::string& text) {
  // strtol on an empty text would return 0 with end already at the terminator, so an empty value
  // would pass as 0 without this check.
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // errno catches out-of-range input (ERANGE). The end check rejects any trailing character, so
  // "12px" fails. strtol itself skips leading whitespace.
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

std::optional<double> ParseSeconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod also accepts "inf" and "nan", which isfinite rejects. The 1e9-second ceiling keeps the
  // later microsecond value (at most 1e15) well inside what llround can return.
  if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0 || value > 1e9)
    return std::nullopt;
  return value;
}

Handler IntegerInto(std::int32_t& field, long low, long high, const char* what) {
  // The range is checked on the long before the cast, so the value stored always fits the int32
  // field. A failure leaves the field unchanged.
  return [&field, low, high, what](const std::string& value) -> std::string {
    const auto number = ParseLong(value);
    if (!number || *number < low || *number > high) {
      return std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not '" + value + "'";
    }
    field = static_cast<std::int32_t>(*number);
    return "";
  };
}

Handler PairInto(std::int32_t& x, std::int32_t& y, const char* what) {
  return [&x, &y, what](const std::string& value) -> std::string {
    const auto parts = SplitAt(value, ',');
    // Exactly two comma-separated parts are required, so "10" and "1,2,3" fail. For "10,-20", x
    // becomes 10 and y becomes -20. Both are written only once both parse and lie within ±100000.
    const auto a = parts.size() == 2 ? ParseLong(parts[0]) : std::nullopt;
    const auto b = parts.size() == 2 ? ParseLong(parts[1]) : std::nullopt;
    if (!a || !b || std::labs(*a) > 100000 || std::labs(*b) > 100000)
      return std::string(what) + " must be X,Y in pixels, not '" + value + "'";
    x = static_cast<std::int32_t>(*a);
    y = static_cast<std::int32_t>(*b);
    return "";
  };
}

std::string ParseTrim(const std::string& value, jobs::TlvFilesRecord& record) {
  const auto parts = SplitAt(value, ',');
  const auto start = parts.empty() ? std::nullopt : ParseSeconds(parts[0]);
  // Without a LENGTH the length is 0, which the help text calls "to the end". A given LENGTH must
  // be above 0, and "5," fails because its empty second part does not parse.
  const auto length = parts.size() == 2 ? ParseSeconds(parts[1]) : std::optional<double>(0);
  if (parts.empty() || parts.size() > 2 || !start || !length || (parts.size() == 2 && *length <= 0))
    return "--trim must be START[,LENGTH] in seconds with LENGTH above 0, not '" + value + "'";
  // Seconds are stored as rounded microseconds. "1.5,2" gives TrimStart 1500000 and TrimLength
  // 2000000.
  record.TrimStart = std::llround(*start * 1e6);
  record.TrimLength = std::llround(*length * 1e6);
  return "";
}

std::string ParseCrop(const std::string& value, jobs::TlvFilesRecord& record) {
  const auto parts = SplitAt(value, ',');
  std::int32_t* fields[] = {&record.CropTop, &record.CropLeft, &record.CropBottom,
                            &record.CropRight};
  std::int32_t* spins[] = {&record.SpinUp, &record.SpinLeft, &record.SpinDown, &record.SpinRight};
  if (parts.size() != 4) return "--crop must be T,L,B,R in pixels, not '" + value + "'";
  for (size_t i = 0; i < 4; ++i) {
    const auto number = ParseLong(parts[i]);
    if (!number || *number < 0 || *number > 100000)
      return "--crop must be T,L,B,R in pixels, not '" + value + "'";
    *fields[i] = *spins[i] = static_cast<std::int32_t>(*number);
  }
  return "";
}

// "RRGGBB" (or "#RRGGBB") into the record's 0x00BBGGRR.
std::string ParseColour(const std::string& value, std::uint32_t& colour) {
  const std::string hex = !value.empty() && value[0] == '#' ? value.substr(1) : value;
  char* end = nullptr;
  // strtoul only runs on exactly six characters; any other length goes straight to the error
  // below.
  const unsigned long rgb = hex.size() == 6 ? std::strtoul(hex.c_str(), &end, 16) : 0;
  // strtoul would accept a leading sign, so a sign is rejected explicitly.
  if (hex.size() != 6 || *end != '\0' || hex[0] == '-' || hex[0] == '+')
    return "--font-color must be RRGGBB in hexadecimal, not '" + value + "'";
  // The red and blue bytes swap places. "#FF8000" gives rgb 0xFF8000 and colour 0x0080FF.
  colour = static_cast<std::uint32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
  return "";
}

std::string ParseStyle(const std::string& value, std::uint8_t& style) {
  // The style starts from nothing, so a repeated --font-style replaces the earlier one instead of
  // adding to it.
  style = 0;
  for (const std::string& name : SplitAt(value, ',')) {
    if (name == "bold") {
      style |= fsBold;
    } else if (name == "italic") {
      style |= fsItalic;
    } else if (name == "underline") {
      style |= fsUnderline;
    } else if (name == "strikeout") {
      style |= fsStrikeOut;
    } else if (!name.empty()) {
      return "--font-style knows bold, italic, underline and strikeout, not '" + name + "'";
    }
  }
  return "";
}

std::vector<OptionRow> OptionTable(ConvertOptions& o) {
  // The edit options write into o.edits, the record whose fields are copied onto every job later.
  jobs::TlvFilesRecord& r = o.edits;
  auto text_into = [](std::string& field) {
    return [&field](const std::string& value) {
      field = value;
      return std::string();
    };
  };
  auto flag = [](bool& field) {
    return [&field](const std::string&) {
      field = true;
      return std::string();
    };
  };
  return {
      {"--profile", true, text_into(o.profile)},
      {"--output-dir", true,
       [&o](const std::string& value) {
         // The folder is stored even when empty, but the error returned for it ends the parse.
         o.output_dir = value;
         return value.empty() ? std::string("--output-dir needs a folder") : std::string();
       }},
      {"--zoom", true,
       [&o](const std::string& value) {
         if (value != "full" && value != "lbox" && value != "pan" && value != "center")
           return "--zoom is one of full, lbox, pan and center, not '" + value + "'";
         o.zoom = value;
         return std::string();
       }},
      {"--frame-size-answer", true,
       [&o](const std::string& value) {
         if (value != "yes" && value != "no")
           return "--frame-size-answer is yes or no, not '" + value + "'";
         o.frame_size_answer = value == "yes";
         return std::string();
       }},
      {"-x", true,
       [&o](const std::string& value) {
         const size_t equals = value.find('=');
         // equals == 0 rejects a line with no name, such as "=5". An empty value, as in "NAME=",
         // is kept.
         if (equals == std::string::npos || equals == 0)
           return "-x needs NAME=VALUE, not '" + value + "'";
         // Lines accumulate in the order given; every other option keeps only its last value.
         o.extra_lines.push_back(value);
         return std::string();
       }},
      {"--jobs", true,
       [&o](const std::string& value) {
         const auto number = ParseLong(value);
         if (!number || *number < 1 || *number > 64)
           return "--jobs must be a whole number from 1 to 64, not '" + value + "'";
         o.jobs = static_cast<int>(*number);
         return std::string();
       }},
      {"--open-folder", false, flag(o.open_folder)},
      {"--copy-when-fits", false, flag(o.copy_when_fits)},
      {"--trim", true, [&r](const std::string& value) { return ParseTrim(value, r); }},
      {"--crop", true, [&r](const std::string& value) { return ParseCrop(value, r); }},
      {"--text", true, text_into(r.WaterText)},
      {"--font", true, text_into(r.WaterFont.Name)},
      {"--font-size", true, IntegerInto(r.WaterFont.Size, 1, 1000, "--font-size")},
      {"--font-color", true,
       [&r](const std::string& value) { return ParseColour(value, r.WaterFont.Color); }},
      {"--font-style", true,
       [&r](const std::string& value) { return ParseStyle(value, r.WaterFont.Style); }},
      {"--text-pos", true, PairInto(r.TextX, r.TextY, "--text-pos")},
      {"--image", true, text_into(r.WaterImage)},
      {"--image-pos", true, PairInto(r.ImageX, r.ImageY, "--image-pos")},
      {"--image-alpha", true, IntegerInto(r.ImageAlpha, 0, 255, "--image-alpha")},
      {"--image-style", true, IntegerInto(r.TransparentStyle, -1000, 1000, "--image-style")},
      {"--brightness", true, IntegerInto(r.Brightness, 0, 512, "--brightness")},
      {"--contrast", true, IntegerInto(r.Contrast, -100, 100, "--contrast")},
      {"--saturation", true, IntegerInto(r.Saturation, 0, 512, "--saturation")},
      {"--exposure", true, IntegerInto(r.Exposure, -255, 512, "--exposure")},
      {"--process-text", false, flag(r.ProcessText)},
      {"--process-image", false, flag(r.ProcessImage)},
      {"--print-options", false, flag(o.print_options)},
      {"--no-hook", false, flag(o.no_hook)},
      {"--log-level", true,
       [&o](const std::string& value) {
         int level = 0;
         // The level is only validated here. The text itself is stored and handed to the media
         // logger when the run starts.
         if (!ParseLogLevelText(value, &level))
           return "--log-level is one of quiet, panic, fatal, error, warning, info, verbose, "
                  "debug, not '" +
                  value + "'";
         o.log_level = value;
         return std::string();
       }},
      {"--help", false, flag(o.help)},
      {"-h", false, flag(o.help)},
  };
}

}  // namespace

std::string ParseConvertOptions(const std::vector<std::string>& args, ConvertOptions& options) {
  const std::vector<OptionRow> table = OptionTable(options);
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--", and for any argument that is a lone "-" or does not begin with '-', the argument
    // is taken as a file.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // Only long options split at '=': "--zoom=pan" gives name "--zoom" and value "pan". A short
    // option never does, so "-xNAME=V" is reported as unknown and -x always takes its value from
    // the next argument.
    const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const OptionRow* row = nullptr;
    for (const OptionRow& candidate : table)
      if (name == candidate.name) row = &candidate;
    if (!row) return "unknown option '" + arg + "'";
    std::string value;
    if (row->takes_value) {
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        // The next argument is taken as the value even if it begins with '-', so "--text -5" marks
        // the text "-5".
        value = args[++i];
      } else {
        return name + " needs a value";
      }
    } else if (equals != std::string::npos) {
      // A flag written as "--open-folder=1" is refused rather than having its value ignored.
      return name + " takes no value";
    }
    // The first handler error ends the parse, and that message is what the caller prints.
    if (std::string error = row->handle(value); !error.empty()) return error;
  }
  // --help needs no file. Without it at least one file must be given, and this check runs only
  // after every argument has been read.
  if (!options.help && options.files.empty()) return "no file given";
  // This check runs after all options are read, so it holds whatever order --no-hook and the edit
  // options were given in.
  if (options.no_hook && !jobs::HasNoEffects(options.edits))
    return "--no-hook converts without marks and colour changes; leave them out or drop --no-hook";
  return "";
}

}  // namespace kestrel::cli
