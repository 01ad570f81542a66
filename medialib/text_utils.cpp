/*
 * Turns library error codes, microsecond times, byte counts, media types and codec ids into
 * display text. ErrorText looks a code up in its own table first, then in the system's
 * descriptions, then falls back to a numbered text. The time formatters share SplitSign, which
 * sets kNoTimestamp apart as "N/A". Short texts go through Printf, a fixed 64-byte formatter,
 * while FormatText sizes its result first.
 */
#include "medialib/text_utils.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "medialib/av.h"

namespace kestrel {
namespace {

struct ErrorRow {
  int code;
  const char* text;
};

// Today's error codes, each mapped to the text of the error it stands for. EINVAL keeps
// the invalid-data text it had when both were the same code; EILSEQ was the old
// "unknown format" code and EDOM the old "number expected" code.
const std::array<ErrorRow, 26> kErrorTexts = {{
    {AVERROR_PATCHWELCOME, "Not yet implemented in FFmpeg"},
    {AVERROR(ENOSYS), "Not yet implemented in FFmpeg"},
    {AVERROR_PROTOCOL_NOT_FOUND, "Unsupported network protocol"},
    {AVERROR(EPROTONOSUPPORT), "Unsupported network protocol"},
    {AVERROR_DEMUXER_NOT_FOUND, "Unknown format"},
    {AVERROR_MUXER_NOT_FOUND, "Unknown format"},
    {AVERROR(EILSEQ), "Unknown format"},
    {AVERROR(EDOM), "Number syntax expected in filename"},
    {AVERROR_EOF, "End of file"},
    {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
    {AVERROR(EINVAL), "Invalid data found when processing input"},
    {AVERROR(ENOMEM), "Not enough memory"},
    {AVERROR(EIO), "I/O error"},
    {AVERROR(ENOENT), "No such file or directory"},
    // What a file operation ran into, said so that a user knows what to change.
    {AVERROR(EISDIR), "is a folder"},
    {AVERROR(ENOTDIR), "a part of the path is not a folder"},
    {AVERROR(ENOSPC), "the disk is full"},
    {AVERROR(EDQUOT), "the disk quota is used up"},
    {AVERROR(EFBIG), "the file is too large"},
    {AVERROR(EMFILE), "too many open files"},
    {AVERROR(ENFILE), "too many open files in the system"},
    {AVERROR(ENAMETOOLONG), "the path is too long"},
    {AVERROR(EACCES), "permission denied"},
    {AVERROR(EPERM), "the operation is not permitted"},
    {AVERROR(EROFS), "the disk is read-only"},
    {AVERROR(EEXIST), "the file exists already"},
}};

// System error numbers stop well below this; larger magnitudes are the libraries' tags.
constexpr int kLastSystemError = 4096;

// Formats into a 64-byte stack buffer, so a longer result is cut to 63 characters; a formatting
// error gives an empty string.
template <typename... Args>
std::string Printf(const char* format, Args... args) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(n, sizeof buffer - 1));
}

// Splits a time into a sign and its magnitude; kNoTimestamp has none.
bool SplitSign(std::int64_t time_us, const char** sign, std::int64_t* magnitude) {
  // Tested first also because negating the minimum int64 would overflow.
  if (time_us == kNoTimestamp) return false;
  *sign = time_us < 0 ? "-" : "";
  *magnitude = time_us < 0 ? -time_us : time_us;
  return true;
}

std::string HoursMinutesSecondsMillis(std::int64_t time_us) {
  const char* sign;
  std::int64_t us;
  if (!SplitSign(time_us, &sign, &us)) return "N/A";
  // Example: 3723500000 us gives 3723 s and "01:02:03.500"; the %.2lld precision pads each field
  // to two digits, and hours may run longer.
  const std::int64_t seconds = us / 1000000;
  return Printf("%s%.2lld:%.2lld:%.2lld.%.3lld", sign, static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                static_cast<long long>(us % 1000000 / 1000));
}

std::string Trimmed(const char* text, size_t max_length) {
  // Reads at most max_length bytes, so an unterminated name stays bounded, then strips blanks and
  // line breaks at both ends; all-blank text gives an empty string.
  std::string s(text, strnlen(text, max_length));
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool Printable(std::uint32_t byte) {
  return byte >= 32 && byte <= 126;
}

}  // namespace

std::string ErrorText(int error_code) {
  // A linear scan of the table for an exact code.
  for (const ErrorRow& row : kErrorTexts) {
    if (row.code == error_code) return row.text;
  }
  // Any other system error still has the system's own words.
  if (error_code < 0 && error_code > -kLastSystemError) {
    if (const char* text = strerrordesc_np(-error_code)) return text;
  }
  return Printf("Error number %d occurred", error_code);
}

std::string FormatErrorText(const std::string& prefix, int error_code) {
  return prefix + ": " + ErrorText(error_code);
}

std::string FormatDuration(std::int64_t time_us) {
  return HoursMinutesSecondsMillis(time_us);
}
std::string FormatTime(std::int64_t time_us) {
  return HoursMinutesSecondsMillis(time_us);
}

std::string FormatDecimalSeconds(std::int64_t time_us) {
  const char* sign;
  std::int64_t us;
  if (!SplitSign(time_us, &sign, &us)) return "N/A";
  // Example: 83250000 us gives "83.250"; microseconds below a millisecond are dropped, not
  // rounded.
  return Printf("%s%lld.%.3lld", sign, static_cast<long long>(us / 1000000),
                static_cast<long long>(us % 1000000 / 1000));
}

std::string FormatClock(std::int64_t seconds) {
  // Example: 3725 gives "1:02:05".
  if (seconds < 0) seconds = 0;
  return Printf("%lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

std::string FormatFileSize(std::int64_t size_bytes) {
  const double size = static_cast<double>(size_bytes);
  // Each unit applies only strictly above its size: exactly 1024 gives "1024 Byte", while 1536
  // gives "1.50 KB".
  if (size_bytes > (std::int64_t{1} << 30)) return Printf("%.2f GB", size / (1 << 30));
  if (size_bytes > (std::int64_t{1} << 20)) return Printf("%.2f MB", size / (1 << 20));
  if (size_bytes > (std::int64_t{1} << 10)) return Printf("%.2f KB", size / (1 << 10));
  return Printf("%lld Byte", static_cast<long long>(size_bytes));
}

std::string MediaTypeName(int media_type) {
  static const char* const kNames[] = {"Video", "Audio", "Data", "Subtitle", "Attachment"};
  // Indexes 0 to 4 follow the libraries' media type order.
  return media_type >= 0 && media_type < 5 ? kNames[media_type] : "Unknown";
}

std::string FormatCodecDescription(int codec_id, std::uint32_t codec_tag, bool encoder) {
  const auto id = static_cast<AVCodecID>(codec_id);
  const AVCodec* codec = encoder ? av::avcodec_find_encoder(id) : av::avcodec_find_decoder(id);
  if (codec) {
    // The long name is bounded to 1024 bytes and trimmed; when it is empty, only the short name is
    // given.
    const std::string long_name = codec->long_name ? Trimmed(codec->long_name, 1024) : "";
    return long_name.empty() ? codec->name : std::string(codec->name) + "(" + long_name + ")";
  }
  // The MPEG-2 TS id gets a fixed name before the descriptor lookup.
  if (id == AV_CODEC_ID_MPEG2TS) return "mpeg2ts";
  if (id != AV_CODEC_ID_NONE) {
    if (const AVCodecDescriptor* descriptor = av::avcodec_descriptor_get(id)) {
      const std::string name = Trimmed(descriptor->name, 32);
      if (!name.empty()) return name;
    }
  }
  // Takes the tag's bytes least significant first: tag 0x64636261 gives 'a', 'b', 'c', 'd' and so
  // "abcd / 0x64636261".
  const std::uint32_t bytes[4] = {codec_tag & 0xFF, (codec_tag >> 8) & 0xFF,
                                  (codec_tag >> 16) & 0xFF, codec_tag >> 24};
  if (Printable(bytes[0]) && Printable(bytes[1]) && Printable(bytes[2]) && Printable(bytes[3])) {
    return Printf("%c%c%c%c / 0x%04X", static_cast<int>(bytes[0]), static_cast<int>(bytes[1]),
                  static_cast<int>(bytes[2]), static_cast<int>(bytes[3]), codec_tag);
  }
  // A tag with any byte outside 32..126 is shown only as lowercase hex of at least four digits.
  return Printf("0x%04x", codec_tag);
}

std::string FormatCodecDescription(const AVCodecContext* context, bool encoder) {
  return FormatCodecDescription(context->codec_id, context->codec_tag, encoder);
}

std::string FormatCodecDescription(const AVCodecParameters* parameters, bool encoder) {
  return FormatCodecDescription(parameters->codec_id, parameters->codec_tag, encoder);
}

std::string GetMetadataValue(const AVDictionary* metadata, const std::string& key,
                             const std::string& default_value) {
  if (!metadata) return default_value;
  // Flags 0 and no previous entry ask for the first entry that matches the key; an entry with a
  // null value gives the default.
  const AVDictionaryEntry* entry = av::av_dict_get(metadata, key.c_str(), nullptr, 0);
  return entry && entry->value ? entry->value : default_value;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // Measures with a copy of the list, then formats into a string of that size; text.size()+1 lets
  // vsnprintf write its NUL into the string's terminator slot.
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

}  // namespace kestrel
