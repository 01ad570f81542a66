/*
 * Creates the file with O_EXCL, so an existing name fails at open, and then wraps the descriptor
 * in a stdio stream.
 */
#include "engine/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/ffmpeg_exception.h"

namespace kestrel {

FILE* CreateNewFile(const std::string& name, const char* what) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST)
    throw FFmpegException(std::string("The ") + what + " " + name +
                          " exists already and is not written over; remove it or choose "
                          "another name");
  FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "w");
  if (!file) {
    // errno is saved before close can change it; the descriptor is closed only when fdopen failed.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    throw FFmpegException(std::string("Cannot write the ") + what + " " + name + ": " +
                          std::strerror(error));
  }
  return file;
}

}  // namespace kestrel
