/*
 * Reads a mark file and decodes it through the Qt module's decode_mark entry. ReadFileBytes opens
 * the file without blocking, refuses anything but a regular file and reads the header first. A
 * file named as BMP whose header is bad or too large is refused before the rest is read.
 * LoadMarkImage and MarkImageProblem build on that path. TMarkImageCache::Get reads the bytes on
 * every call and decodes again under its mutex only when the path or the bytes differ.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "effects/image_mark.h"
#include "effects/item_effects.h"
#include "effects/mark_decode.h"
#include "effects/qt_module.h"

namespace kestrel {
namespace {

// Pixels, palette and headers of the largest mark, at 32 bits a pixel.
constexpr long long kMaxMarkFileBytes = 4 * kMaxMarkPixels + (1 << 20);

std::uint32_t Little32(const std::uint8_t* p) {
  // The top byte is widened to 32 bits before its shift, so it never shifts into the sign bit of
  // an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
int Little16(const std::uint8_t* p) {
  return p[0] | (p[1] << 8);
}

}  // namespace

std::string MarkHeaderProblem(const std::vector<std::uint8_t>& header) {
  if (header.size() < kMarkHeaderBytes || header[0] != 'B' || header[1] != 'M')
    return "it is not a BMP picture";
  long long width = 0, height = 0;
  // In the BMP layout, offset 14 holds the size of the info header. Size 12 is the old header with
  // 16-bit sides at offsets 18 and 20; other headers hold signed 32-bit sides at 18 and 22.
  if (Little32(&header[14]) == 12) {  // the old OS/2 header: 16-bit sides
    width = Little16(&header[18]);
    height = Little16(&header[20]);
  } else {
    width = static_cast<std::int32_t>(Little32(&header[18]));
    height = std::llabs(static_cast<std::int32_t>(Little32(&header[22])));  // < 0: top-down
  }
  if (width <= 0 || height <= 0) return "its header gives no picture size";
  // The sides are checked first, so width * height is at most 8192 * 8192 here and the long long
  // product cannot overflow.
  if (width > kMaxMarkSide || height > kMaxMarkSide || width * height > kMaxMarkPixels)
    return TooLargeText(width, height);
  return {};
}

namespace {

// Reads up to `count` more bytes; the error number, or 0.
int ReadInto(int fd, std::vector<std::uint8_t>& bytes, std::size_t count) {
  const std::size_t start = bytes.size();
  bytes.resize(start + count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, bytes.data() + start + done, count - done);
    // An interrupted read is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // End of file: a file shorter than `count` leaves fewer bytes, and the resize below trims the
    // vector to what was read.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(start + done);
  return 0;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO, which the fstat check then refuses.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw TEffectsError(MarkError(path, std::strerror(errno)));
  std::vector<std::uint8_t> bytes;
  struct stat st {};
  std::string problem;
  if (::fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
  } else if (int error = ReadInto(fd, bytes, kMarkHeaderBytes); error != 0) {
    problem = std::strerror(error);
  } else if (MarkKindOf(path) != TMarkKind::kBmp || (problem = MarkHeaderProblem(bytes)).empty()) {
    // The file size limit holds for every kind of mark.
    if (st.st_size > kMaxMarkFileBytes) {
      problem = "the file is larger than a mark of the largest size";
    } else if (st.st_size > static_cast<off_t>(kMarkHeaderBytes)) {
      // The file may grow while it is read: whatever is there by then is read.
      if (int error = ReadInto(fd, bytes, static_cast<std::size_t>(st.st_size) - kMarkHeaderBytes);
          error != 0)
        problem = std::strerror(error);
    }
  }
  ::close(fd);
  // The descriptor is closed on every path before anything is raised.
  if (!problem.empty()) throw TEffectsError(MarkError(path, problem));
  return bytes;
}

TBgrImage DecodeWithModule(const std::vector<std::uint8_t>& bytes, const std::string& path) {
  TBgrImage image;
  std::string error;
  if (!QtEffectsModule().decode_mark(bytes.data(), bytes.size(), path, &image, &error))
    throw TEffectsError(error);
  return image;
}

}  // namespace

TBgrImage LoadMarkImage(const std::string& path) {
  return DecodeWithModule(ReadFileBytes(path), path);
}

std::string MarkImageProblem(const std::string& path) {
  try {
    // The decoded picture is discarded: only success or the error text matters.
    LoadMarkImage(path);
    return {};
  } catch (const TEffectsError& e) {
    return e.what();
  }
}

std::shared_ptr<const TBgrImage> TMarkImageCache::Get(const std::string& path) {
  // The file is read before the lock is taken, so a slow read does not block other threads; the
  // comparison with the cached bytes happens under the lock.
  std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  std::lock_guard lock(mutex_);
  // An empty image_ means nothing has been decoded yet, or Clear ran.
  if (!image_ || path != path_ || bytes != file_bytes_) {
    image_.reset();  // a failed decode must not leave the old picture in use
    image_ = std::make_shared<const TBgrImage>(DecodeWithModule(bytes, path));
    path_ = path;
    // The bytes are kept so that the next Get can compare them with the file's bytes.
    file_bytes_ = std::move(bytes);
  }
  return image_;
}

void TMarkImageCache::Clear() {
  std::lock_guard lock(mutex_);
  image_.reset();
  path_.clear();
  file_bytes_.clear();
}

}  // namespace kestrel
