#include "probe/unreadable_file.h"

#include <sys/stat.h>

#include <mutex>

#include "medialib/av.h"
#include "medialib/file_names.h"
#include "medialib/library_loader.h"
#include "medialib/media_logger.h"

namespace kestrel {
namespace {

// The file opened by the diagnosis itself, so that after a failed open it can still tell
// whether the demuxer ran into the end of the file.
class TReader {
 public:
  explicit TReader(const std::string& url) {
    if (av::avio_open2(&pb_, url.c_str(), AVIO_FLAG_READ, nullptr, nullptr) < 0) pb_ = nullptr;
  }
  ~TReader() {
    if (pb_) av::avio_closep(&pb_);
  }
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;
  AVIOContext* pb() const { return pb_; }

 private:
  AVIOContext* pb_ = nullptr;
};

// The demuxer read up to the end of the file (some leave the end flag set, others only
// their position there).
bool ReachedTheEnd(AVIOContext* pb) {
  if (pb->eof_reached) return true;
  const int64_t size = av::avio_size(pb);
  return size > 0 && av::avio_seek(pb, 0, SEEK_CUR) >= size;
}

// The stream analysis of an input that opened; false when it fails.
bool Analyses(AVFormatContext* context) {
  std::lock_guard<std::mutex> lock(CodecLock());
  return av::avformat_find_stream_info(context, nullptr) >= 0;
}

TUnreadable Diagnose(AVIOContext* pb, const std::string& url) {
  TUnreadable result;
  const TLibraryErrorScope listening([&result](const TLibraryError& error) {
    if (error.part == TLibraryPart::kDemuxer && result.words.empty()) result.words = error.text;
  });
  const AVInputFormat* format = nullptr;
  // A score this low means only the file's name was recognised, not its content.
  const int score = av::av_probe_input_buffer2(pb, &format, url.c_str(), nullptr, 0, 0);
  if (score <= AVPROBE_SCORE_RETRY || !format) return {TSourceFailure::kNotMedia, ""};
  AVFormatContext* context = av::avformat_alloc_context();
  if (!context) return {};
  context->pb = pb;
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure the library frees the context; the reader stays ours.
  if (av::avformat_open_input(&context, url.c_str(), format, nullptr) < 0) {
    result.kind = ReachedTheEnd(pb) ? TSourceFailure::kCutShort : TSourceFailure::kDamagedHeader;
    return result;
  }
  const bool analysed = Analyses(context);
  av::avformat_close_input(&context);
  if (analysed) return {};
  result.kind = TSourceFailure::kDamagedHeader;
  return result;
}

}  // namespace

TUnreadable DiagnoseUnreadable(const std::string& file_name) {
  struct stat st {};
  if (::stat(file_name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (st.st_size == 0) return {TSourceFailure::kEmpty, ""};
  const std::string url = FileNameToURL(file_name);
  const TReader reader(url);
  if (!reader.pb()) return {};
  return Diagnose(reader.pb(), url);
}

std::string UnreadableFileText(const std::string& file_name, const std::string& probe_error) {
  const TUnreadable why = DiagnoseUnreadable(file_name);
  if (why.kind == TSourceFailure::kNone) return probe_error;
  return file_name + ": " + FailureSentence(why.kind, why.words);
}

}  // namespace kestrel
