// One conversion through the engine core in the calling thread, for tests that look at the
// file it writes.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/ffmpeg_core.h"

namespace kestrel::test {

using TOptionList = std::vector<std::pair<std::string, std::string>>;

// Converts `source` into `output` (replaced) with the options given before the input and
// before the output; "" when it finished, else what went wrong.
inline std::string ConvertFile(const std::string& source, const std::string& output,
                               const TOptionList& output_options,
                               const TOptionList& input_options = {}) {
  TCustomFFmpeg engine;
  engine.Reset();
  engine.SetVerbose(-1);
  for (const auto& [name, value] : input_options) engine.SetOption(name, value);
  if (!engine.OpenInputFile(source)) return "open input: " + engine.LastErrMsg();
  for (const auto& [name, value] : output_options) engine.SetOption(name, value);
  std::remove(output.c_str());
  if (engine.OpenOutputFile(output, false) != 1) return "open output: " + engine.LastErrMsg();
  if (!engine.Start(false)) return "not started";
  if (!engine.Finished()) return "not finished: " + engine.ErrorText();
  return "";
}

}  // namespace kestrel::test
