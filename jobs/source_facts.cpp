/*
 * Reads a media file's facts with the probe and reuses them while the file stays unchanged.
 * ProbeSourceFacts first rejects anything that is not a regular file. It then stats the file into
 * a TFileIdentity and answers from a process-wide, mutex-guarded map when the stored identity
 * matches. Otherwise it calls ReadWithProbe, which loads the probe libraries if needed and fills
 * in the duration, the sure length, the video facts and the per-stream copy facts. A result is
 * stored only when the read succeeded and a second stat matches the first.
 */
#include "jobs/source_facts.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "medialib/file_names.h"
#include "medialib/library_loader.h"
#include "probe/av_probe.h"
#include "probe/unreadable_file.h"

namespace kestrel::jobs {
namespace {

// What tells one version of a file from another without reading it.
struct TFileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  // Modification and change times are compared to the nanosecond, so rewriting the file or
  // changing its metadata makes a new version even at the same size.
  bool operator==(const TFileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

bool IdentityOf(const std::string& file_name, TFileIdentity& identity) {
  struct stat st {};
  // False here means the result is neither looked up nor kept.
  if (stat(file_name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  identity = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  return true;
}

struct TKnownFile {
  TFileIdentity identity;
  TSourceFacts facts;
};

// A long session adds and removes many files; past this many the oldest knowledge goes.
constexpr size_t kKeptFiles = 1024;

class TFactsCache {
 public:
  bool Find(const std::string& file_name, const TFileIdentity& identity, TSourceFacts& facts) {
    std::lock_guard lock(mutex_);
    auto it = files_.find(file_name);
    // A name stored with another identity is a miss; the stale entry stays until Keep overwrites
    // it.
    if (it == files_.end() || !(it->second.identity == identity)) return false;
    facts = it->second.facts;
    return true;
  }

  void Keep(const std::string& file_name, const TFileIdentity& identity,
            const TSourceFacts& facts) {
    std::lock_guard lock(mutex_);
    // A full map is emptied whole instead of losing one entry, and only when a new name arrives;
    // replacing a known name never clears it, so the 1025th distinct file starts a fresh map
    // holding only itself.
    if (files_.size() >= kKeptFiles && !files_.count(file_name)) files_.clear();
    files_[file_name] = {identity, facts};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, TKnownFile> files_;
};

TFactsCache& Cache() {
  static TFactsCache cache;
  return cache;
}

// A stream that does not state its bit rate (as in broadcast streams and Matroska) is
// taken to use what the container's bit rate leaves beside the audio: a little more than
// it really uses, never less.
std::int64_t VideoBitRateOf(const TVideoStreamInfo& video, const TFileStreamInfo& file,
                            const TCopyAudioSource& audio) {
  if (video.BitRate > 0) return video.BitRate;
  if (file.BitRate <= 0) return -1;
  // Example: a container rate of 1,000,000 b/s and audio at 128,000 give 872,000 for the video;
  // unknown audio (-1) counts as 0, and a rest of zero or less gives -1.
  const std::int64_t rest = std::int64_t{file.BitRate} - std::max<std::int64_t>(audio.bit_rate, 0);
  return rest > 0 ? rest : -1;
}

TCopySource CopySourceOf(TCustomAVProbe& probe, const TFileStreamInfo& file) {
  TCopySource source;
  source.container = probe.FormatName();
  source.audio.streams = std::max(probe.AudioStreamCount(), 0);
  TAudioStreamInfo audio;
  if (source.audio.streams > 0 && probe.GetAudioStreamInfo(probe.FirstAudioStreamIndex(), audio)) {
    source.audio.codec = probe.StreamCodecName(probe.FirstAudioStreamIndex());
    source.audio.sample_rate = audio.SampleRate;
    source.audio.channels = audio.Channels;
    source.audio.bit_rate = audio.BitRate > 0 ? audio.BitRate : -1;
  }
  source.video.streams = std::max(probe.VideoStreamCount(), 0);
  TVideoStreamInfo video;
  if (source.video.streams > 0 && probe.GetVideoStreamInfo(probe.FirstVideoStreamIndex(), video)) {
    source.video.codec = probe.StreamCodecName(probe.FirstVideoStreamIndex());
    source.video.width = video.Width;
    source.video.height = video.Height;
    source.video.rotation = std::max(video.Rotation, 0);
    if (video.FrameRateNum > 0 && video.FrameRateDen > 0)
      source.video.frame_rate = static_cast<double>(video.FrameRateNum) / video.FrameRateDen;
    source.video.display_aspect = video.DisplayAspectRatio;
    // Runs after the audio block so that the audio bit rate just read can be subtracted.
    source.video.bit_rate = VideoBitRateOf(video, file, source.audio);
  }
  return source;
}

std::int64_t SureLength(TCustomAVProbe& probe, const TFileStreamInfo& file) {
  // A guessed or non-positive container duration makes the length unknown even when the streams
  // report their own durations.
  if (file.DurationGuessed || file.Duration <= 0) return -1;
  std::int64_t length = file.Duration;
  TVideoStreamInfo video;
  if (probe.VideoStreamCount() > 0 &&
      probe.GetVideoStreamInfo(probe.FirstVideoStreamIndex(), video) && video.DurationUS > 0)
    length = std::min(length, video.DurationUS);
  TAudioStreamInfo audio;
  if (probe.AudioStreamCount() > 0 &&
      probe.GetAudioStreamInfo(probe.FirstAudioStreamIndex(), audio) && audio.DurationUS > 0)
    length = std::min(length, audio.DurationUS);
  return length;
}

TSourceFacts ReadWithProbe(const std::string& file_name) {
  TSourceFacts facts;
  // Loading is tried only when the libraries are not loaded yet; a failure becomes this file's
  // error.
  if (!LibsLoaded(kProbeLibs) && !LoadLibs(kProbeLibs)) {
    facts.error = LastError();
    return facts;
  }
  TAVProbe probe;
  const std::string path = LocalFilePath(file_name);
  if (!probe.LoadFile(path)) {
    facts.error = UnreadableFileText(path, probe.LastErrMsg());
    return facts;
  }
  TFileStreamInfo info;
  probe.GetFileStreamInfo(info);
  facts.ok = true;
  facts.duration_us = info.Duration;
  facts.sure_length_us = SureLength(probe, info);
  facts.file_name = probe.FileName();
  facts.format_name = probe.FormatName();
  facts.video = SourceVideoOf(probe);
  facts.streams = CopySourceOf(probe, info);
  probe.CloseFile();
  return facts;
}

}  // namespace

std::string SourceFileProblem(const std::string& file_name) {
  struct stat st {};
  // A path that stat cannot reach counts as no problem here, so the probe's message reports it
  // instead.
  if (stat(file_name.c_str(), &st) != 0) return {};  // the probe names the reason
  if (S_ISDIR(st.st_mode)) return file_name + ": is a folder";
  if (!S_ISREG(st.st_mode))
    return file_name + ": is not a regular file (it is a pipe, a device or a socket)";
  return {};
}

TSourceFacts ProbeSourceFacts(const std::string& file_name) {
  TSourceFacts facts;
  // A FIFO would be read by the probe and again by the conversion, and a device never
  // ends: only files are converted.
  facts.error = SourceFileProblem(file_name);
  if (!facts.error.empty()) return facts;
  TFileIdentity before;
  // Without an identity the cache is neither read nor written, and each call probes again.
  const bool identified = IdentityOf(file_name, before);
  if (identified && Cache().Find(file_name, before, facts)) return facts;
  facts = ReadWithProbe(file_name);
  // Kept only when the file did not change while it was read.
  TFileIdentity after;
  // A second stat catches a file that was written or replaced while being probed; its facts are
  // still returned, only not kept.
  if (facts.ok && identified && IdentityOf(file_name, after) && after == before)
    Cache().Keep(file_name, before, facts);
  return facts;
}

}  // namespace kestrel::jobs
