#include "engine/option_check.h"

#include <algorithm>

#include "engine/ext_options.h"
#include "engine/ffmpeg_options.h"

namespace kestrel {

std::vector<std::string> UnknownOptionNames(const TOutputOptions& output) {
  std::vector<std::string> unknown;
  const std::vector<std::string> engine_names = TFFmpegOptions::OptionNames();
  TFFmpegOptions options;
  // The output's encoders and container decide which private options exist.
  for (const auto& [name, value] :
       {std::pair{"vcodec", output.VideoCodec}, std::pair{"acodec", output.AudioCodec},
        std::pair{"f", output.FileFormat}}) {
    if (value.empty()) continue;
    try {
      options.SetOption(name, value);
    } catch (const std::exception&) {
      // An unknown encoder or format is reported when the output is opened.
    }
  }
  for (const TOptionLine& line : SplitOptionLines(output.ExtOptions)) {
    if (std::find(engine_names.begin(), engine_names.end(), line.name) != engine_names.end())
      continue;
    if (options.TrySetAVOption(line.name, line.value.empty() ? "0" : line.value) ==
        TSetResult::kNotFound)
      unknown.push_back(line.name);
  }
  return unknown;
}

}  // namespace kestrel
