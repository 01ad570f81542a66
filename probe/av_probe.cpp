/*
 * Implements the probe declared in probe/av_probe.h. LoadFile opens a file through the demuxer and
 * runs the stream analysis, then keeps the context it owns; AttachFormatContext instead adopts a
 * context it never closes. Both close any current input first. Every change of input ends in
 * UpdateStreamSummary, which resets the cached counts, first indexes and size to -1 and then
 * refills them from the context. Accessors gate on Loaded(), and failures go through ReportError,
 * which logs the text and keeps it for LastErrMsg.
 */
#include "probe/av_probe.h"

#include <sys/stat.h>

#include <mutex>
#include <stdexcept>

#include "medialib/av.h"
#include "medialib/file_names.h"
#include "medialib/library_loader.h"
#include "medialib/media_logger.h"
#include "medialib/text_utils.h"
#include "probe/probe_messages.h"

namespace kestrel {

namespace {

struct LibraryCheck {
  TLibraryIndex library;
  const char* message;
};

// Checked in this order, so the first missing library decides the exception's message.
constexpr LibraryCheck kRequiredLibraries[] = {
    {liAVCodec, "LibAVCodec not loaded."},
    {liAVFormat, "LibAVFormat not loaded."},
    {liAVUtil, "LibAVUtil not loaded."},
    {liSwScale, "LibSwScale not loaded."},
};

// Size of a regular file as the file system reports it; -1 when it cannot be read.
std::int64_t FileSystemSize(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool IsExistingNonDirectory(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

TCustomAVProbe::~TCustomAVProbe() {
  // Inside a destructor, CloseFile and the UpdateStreamSummary it calls run this class's versions,
  // never a derived override.
  TCustomAVProbe::CloseFile();
}

void TCustomAVProbe::CheckLibrariesLoaded() const {
  for (const LibraryCheck& check : kRequiredLibraries) {
    if (!IsLibLoaded(check.library)) throw std::runtime_error(check.message);
  }
}

void TCustomAVProbe::ReportError(int av_level, const std::string& text) {
  MediaLogger().Log(this, LogLevelFromLibrary(av_level), text);
  last_err_msg_ = text;
}

bool TCustomAVProbe::Loaded() {
  if (context_) return true;
  ReportError(AV_LOG_WARNING, kMsgFileNotLoaded);
  return false;
}

bool TCustomAVProbe::LoadFile(const std::string& file_name, const std::string& forced_format) {
  CheckLibrariesLoaded();
  // Closing happens before the format name is checked, so even an unknown forced format leaves
  // nothing loaded.
  CloseFile();

  const AVInputFormat* format = nullptr;
  if (!forced_format.empty()) {
    format = av::av_find_input_format(forced_format.c_str());
    if (!format) {
      // Kept in LastErrMsg only; this path does not go through ReportError, so nothing is logged.
      last_err_msg_ = "Unknown input format: " + forced_format;
      return false;
    }
  }

  AVFormatContext* context = av::avformat_alloc_context();
  if (!context) {
    ReportError(AV_LOG_ERROR, FormatErrorText(file_name, AVERROR(ENOMEM)));
    return false;
  }
  context->flags |= AVFMT_FLAG_NONBLOCK;
  const std::string url = FileNameToURL(file_name);
  // On failure the library frees the context and clears the pointer.
  const int open_result = av::avformat_open_input(&context, url.c_str(), format, nullptr);
  if (open_result < 0) {
    ReportError(AV_LOG_ERROR, FormatErrorText(file_name, open_result));
    // The pointer is null here, so this only clears the format name and resets the summary.
    CloseFile();
    return false;
  }
  context_ = context;
  // From here on, CloseFile frees the context, including on the analysis failure below.
  owns_context_ = true;

  int analysis_result;
  {
    // The lock is held only for the analysis call and is released before the result is checked.
    std::lock_guard<std::mutex> lock(CodecLock());
    analysis_result = av::avformat_find_stream_info(context_, nullptr);
  }
  if (analysis_result < 0) {
    last_err_msg_ = file_name + ": could not find codec parameters";
    CloseFile();
    return false;
  }

  UpdateStreamSummary();
  // Stays empty when the format was detected rather than forced.
  input_format_name_ = forced_format;
  return true;
}

void TCustomAVProbe::AttachFormatContext(AVFormatContext* context) {
  CheckLibrariesLoaded();
  CloseFile();
  // Cleared before adopting, so CloseFile drops the pointer without closing it; a null context
  // leaves every count at -1.
  owns_context_ = false;
  context_ = context;
  UpdateStreamSummary();
}

void TCustomAVProbe::CloseFile() {
  input_format_name_.clear();
  // avformat_close_input also nulls the pointer; the next line covers the case where the context
  // is not owned.
  if (context_ && owns_context_) av::avformat_close_input(&context_);
  context_ = nullptr;
  owns_context_ = false;
  UpdateStreamSummary();
}

std::int64_t TCustomAVProbe::ContainerFileSize() const {
  if (!context_->pb) return 0;  // a format that does its own input
  const std::int64_t size = av::avio_size(context_->pb);
  // A negative error from avio_size becomes 0, which sends UpdateStreamSummary to the file-system
  // fallback.
  return size > 0 ? size : 0;
}

void TCustomAVProbe::UpdateStreamSummary() {
  file_size_ = -1;
  stream_count_ = program_count_ = -1;
  audio_stream_count_ = video_stream_count_ = subtitle_stream_count_ = -1;
  first_audio_stream_index_ = first_video_stream_index_ = first_subtitle_stream_index_ = -1;
  if (!context_) return;

  file_size_ = ContainerFileSize();
  // For example, when avio_size fails, the size is 0, so stat is tried on the URL's file name; a
  // missing file or a directory keeps 0.
  if (file_size_ <= 0) {
    const std::string name = context_->url ? URLToFileName(context_->url) : std::string();
    if (IsExistingNonDirectory(name)) file_size_ = FileSystemSize(name);
  }

  stream_count_ = static_cast<int>(context_->nb_streams);
  program_count_ = static_cast<int>(context_->nb_programs);
  // Counts become 0 only once a context exists, so -1 keeps meaning nothing is loaded.
  audio_stream_count_ = video_stream_count_ = subtitle_stream_count_ = 0;
  for (int i = 0; i < stream_count_; ++i) {
    switch (context_->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        ++video_stream_count_;
        if (first_video_stream_index_ < 0) first_video_stream_index_ = i;
        break;
      case AVMEDIA_TYPE_AUDIO:
        ++audio_stream_count_;
        if (first_audio_stream_index_ < 0) first_audio_stream_index_ = i;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        ++subtitle_stream_count_;
        if (first_subtitle_stream_index_ < 0) first_subtitle_stream_index_ = i;
        break;
      default:
        break;
    }
  }
}

std::string TCustomAVProbe::FileName() {
  if (!Loaded()) return "";
  return context_->url ? URLToFileName(context_->url) : std::string();
}

std::string TCustomAVProbe::FormatName() {
  if (!Loaded()) return "";
  return context_->iformat && context_->iformat->name ? context_->iformat->name : "";
}

std::string TCustomAVProbe::FormatLongName() {
  if (!Loaded()) return "";
  return context_->iformat && context_->iformat->long_name ? context_->iformat->long_name : "";
}

bool TCustomAVProbe::IsAudioStream(int stream_index) {
  if (!Loaded()) return false;
  // The index is checked against the cached stream count rather than the context's.
  if (stream_index < 0 || stream_index >= stream_count_) {
    ReportError(AV_LOG_ERROR, StreamIndexInvalidText(stream_index));
    return false;
  }
  return context_->streams[stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

bool TCustomAVProbe::IsVideoStream(int stream_index) {
  if (!Loaded()) return false;
  if (stream_index < 0 || stream_index >= stream_count_) {
    ReportError(AV_LOG_ERROR, StreamIndexInvalidText(stream_index));
    return false;
  }
  return context_->streams[stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

int TCustomAVProbe::StreamType(int stream_index) const {
  // Unlike IsAudioStream and IsVideoStream, this neither checks Loaded() nor reports an error.
  if (!context_ || stream_index < 0 || stream_index >= stream_count_) return -1;
  return context_->streams[stream_index]->codecpar->codec_type;
}

void TAVProbe::UpdateStreamSummary() {
  TCustomAVProbe::UpdateStreamSummary();
  // With audio at index 0 and video at 1, the default is 1; with audio only it is 0; with neither
  // it is -1, and the container's start time is used.
  default_stream_index_ =
      FirstVideoStreamIndex() >= 0 ? FirstVideoStreamIndex() : FirstAudioStreamIndex();
  default_stream_start_time_ = 0;
  const AVFormatContext* context = FormatContext();
  if (!context) return;
  const std::int64_t start = default_stream_index_ >= 0
                                 ? context->streams[default_stream_index_]->start_time
                                 : context->start_time;
  // An unknown start time is stored as 0.
  default_stream_start_time_ = start == AV_NOPTS_VALUE ? 0 : start;
}

}  // namespace kestrel
