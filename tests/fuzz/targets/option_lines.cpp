// Extra option lines ("name=value" per line, as -x and the settings' ExtOptions give them):
// split as the engine splits them, each line through the option dispatcher with the media
// libraries loaded, and the unknown-name check the programs make before a run. Plug-ins are
// files a user names; none is loaded here.
#include "engine/ext_options.h"
#include "engine/ffmpeg_options.h"
#include "engine/option_check.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/media_libraries.h"

namespace {

class FuzzedOptions : public kestrel::TFFmpegOptions {
 protected:
  int AddFrameHook(const std::vector<std::string>&, std::string&) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kestrel::fuzz::LoadMediaLibraries(kestrel::kEngineLibs);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string text = kestrel::fuzz::Text(data, size);
  FuzzedOptions options;
  for (const kestrel::TOptionLine& line : kestrel::SplitOptionLines(text)) {
    try {
      options.SetOption(line.name, line.value);
    } catch (const kestrel::FFmpegException&) {
    }
  }
  kestrel::TOutputOptions output;
  output.ExtOptions = text;
  kestrel::UnknownOptionNames(output);
  return 0;
}
