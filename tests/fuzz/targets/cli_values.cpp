// Values typed by people: the convert command's arguments (one per line of the input: the
// --trim, --crop, --font-color, --zoom, -x and every other option's value), and the times
// and percentages the editing dialogs take. Every value is taken or refused with a reason;
// what is taken is within its limits.
#include "cli/command_convert_options.h"
#include "jobs/typed_values.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void CheckTaken(const kestrel::cli::ConvertOptions& options) {
  const kestrel::jobs::TlvFilesRecord& r = options.edits;
  FUZZ_CHECK(r.TrimStart >= 0 && r.TrimLength >= 0);
  FUZZ_CHECK(r.CropTop >= 0 && r.CropLeft >= 0 && r.CropBottom >= 0 && r.CropRight >= 0);
  FUZZ_CHECK(options.jobs >= 0);
}

void CheckTyped(const std::string& text) {
  std::string error;
  for (const std::int64_t duration : {std::int64_t{0}, std::int64_t{40'000'000}}) {
    const auto time = kestrel::jobs::ParseTypedTime(text, duration, error);
    if (time)
      FUZZ_CHECK(*time >= 0 && (duration <= 0 || *time <= duration));
    else
      FUZZ_CHECK(!error.empty());
    error.clear();
  }
  const auto percent = kestrel::jobs::ParseTypedPercent(text, error);
  if (percent)
    FUZZ_CHECK(*percent >= 0 && *percent <= 100);
  else
    FUZZ_CHECK(!error.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  const std::vector<std::string> args =
      kestrel::fuzz::Pieces(kestrel::fuzz::Text(data, size), '\n', 64);
  kestrel::cli::ConvertOptions options;
  if (kestrel::cli::ParseConvertOptions(args, options).empty()) CheckTaken(options);
  for (std::size_t i = 0; i < args.size() && i < 4; ++i) CheckTyped(args[i]);
  return 0;
}
