// What the job list and a run read from a source with the media probe, kept per file so
// that adding a file and later starting its conversion open it only once. A file is read
// again whenever it is no longer the same file: another device or inode, another size,
// another modification or change time. Failures are never kept, so a file that could not
// be read is tried afresh each time.
#pragma once

#include <cstdint>
#include <string>

#include "jobs/output_options.h"
#include "jobs/stream_copy.h"

namespace kestrel::jobs {

struct TSourceFacts {
  bool ok = false;
  std::string error;              // why the file cannot be read (when !ok)
  std::int64_t duration_us = -1;  // -1 when the container does not know it
  // How far reading the whole file goes for sure: the container's duration, or the
  // shortest of its first video and audio streams' where they say less; -1 when the
  // duration is unknown or only a guess from the bit rate.
  std::int64_t sure_length_us = -1;
  std::string file_name;    // as the probe reports it
  std::string format_name;  // the detected container
  TSourceVideo video;
  TCopySource streams;  // what copying a stream as it is depends on
};

// Why `file_name` is not a file that can be converted (a folder, a FIFO, a device), as
// "NAME: reason"; empty otherwise (also when it does not exist: the probe says so).
std::string SourceFileProblem(const std::string& file_name);

// Only regular files are read. Loads the probe's libraries on first use. Safe to call
// from several threads.
TSourceFacts ProbeSourceFacts(const std::string& file_name);

}  // namespace kestrel::jobs
