/*
 * Builds media fixtures for the player tests from ffmpeg-style argument strings, including a PGS
 * subtitle stream written byte by byte and turned into a DVD-subtitle file. It also has scoped
 * guards that swap SDL's audio driver and later restore it. PlayerRecorder installs callbacks on a
 * TCustomPlayer and keeps positions, states, duration and width under one mutex, waking
 * WaitForState on each change. Since it installs the callbacks in its constructor, it has to exist
 * before Open to see the file-open callback. Byte-mean helpers let tests judge pictures without
 * comparing exact pixels.
 */
#include "player_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <thread>

#include "medialib/library_loader.h"
#include "tests/support/fixtures.h"

namespace kestrel::test {

// 3 s of 160x120 test pattern at 25 pictures a second with a stereo 440 Hz tone; -g 25 puts a key
// picture every 25 pictures, one a second.
std::string AudioVideoFixture() {
  return MakeFixture("player_av.mp4",
                     "-f lavfi -i testsrc=size=160x120:rate=25:duration=3 "
                     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 "
                     "-ac 2 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac");
}

std::string AudioOnlyFixture() {
  return MakeFixture("player_audio.wav",
                     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -ac 2 "
                     "-c:a pcm_s16le");
}

std::string VideoOnlyFixture() {
  return MakeFixture("player_video.mp4",
                     "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v mpeg4 -g 25");
}

// Same as AudioVideoFixture but 20 s long, so a seek to 8 s still leaves plenty to play.
std::string LongAudioVideoFixture() {
  return MakeFixture("player_av_20s.mp4",
                     "-f lavfi -i testsrc=size=160x120:rate=25:duration=20 "
                     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=20 "
                     "-ac 2 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac");
}

// The sample-rate time base makes 44100 ticks one second, so the 1.5 s tone plays from 0 to 1 s
// and from 2 to 2.5 s, with silence between, under 3.5 s of video.
std::string SoundGapFixture() {
  // The tone's second part is moved one second later: the encoder keeps the gap in the
  // times of its packets.
  return MakeFixture("player_sound_gap.mp4",
                     "-f lavfi -i testsrc=size=160x120:rate=25:duration=3.5 "
                     "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1.5 "
                     "-af \"asetpts='if(gte(T,1),PTS+44100,PTS)'\" -ac 2 -c:v libx264 "
                     "-preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac");
}

// The first stream is a 0.08 s blue picture (two pictures at 25 a second) with its default flag
// cleared; the second, the test pattern, is marked default.
std::string TwoVideoStreamsFixture() {
  return MakeFixture("player_two_videos.mkv",
                     "-f lavfi -i color=c=blue:size=320x240:rate=25:duration=0.08 "
                     "-f lavfi -i testsrc=size=160x120:rate=25:duration=3 "
                     "-map 0 -map 1 -c:v mpeg4 -disposition:v:0 0 -disposition:v:1 default");
}

// Deletes any earlier output, so Samples reads only what this guard's lifetime wrote.
DiskAudio::DiskAudio() : path_(TempDir() + "/disk_audio.raw") {
  if (const char* driver = std::getenv("SDL_AUDIODRIVER")) previous_driver_ = driver;
  std::remove(path_.c_str());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
}

DiskAudio::~DiskAudio() {
  // An unset and an empty earlier driver are both restored as unset.
  if (previous_driver_.empty()) {
    unsetenv("SDL_AUDIODRIVER");
  } else {
    setenv("SDL_AUDIODRIVER", previous_driver_.c_str(), 1);
  }
  unsetenv("SDL_DISKAUDIOFILE");
}

// Reinterprets the raw bytes as 16-bit samples in host byte order. An odd trailing byte is
// dropped, and a missing file gives an empty vector.
std::vector<std::int16_t> DiskAudio::Samples() const {
  std::ifstream in(path_, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Points SDL's ALSA driver at a device name that does not exist, so opening sound fails.
NoSoundDevice::NoSoundDevice() {
  if (const char* driver = std::getenv("SDL_AUDIODRIVER")) previous_driver_ = driver;
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("AUDIODEV", "kestrel_no_such_device", 1);
}

NoSoundDevice::~NoSoundDevice() {
  if (previous_driver_.empty()) {
    unsetenv("SDL_AUDIODRIVER");
  } else {
    setenv("SDL_AUDIODRIVER", previous_driver_.c_str(), 1);
  }
  unsetenv("AUDIODEV");
}

namespace {

// Appends the low `bytes` bytes of value, most significant first: 0x1234 with 2 bytes appends 0x12
// then 0x34.
void PutBigEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// One segment of a PGS subtitle stream: magic, 90 kHz time, type, size, payload.
std::string PgsSegment(double seconds, int type, const std::string& payload) {
  std::string out = "PG";
  // 90 kHz ticks: 1 s becomes 90000. The next four bytes, the second time field, stay zero.
  PutBigEndian(out, static_cast<std::uint64_t>(std::llround(seconds * 90000)), 4);
  PutBigEndian(out, 0, 4);
  PutBigEndian(out, static_cast<std::uint64_t>(type), 1);
  PutBigEndian(out, payload.size(), 2);
  return out + payload;
}

// A display set on a 160x120 screen: the white 80x20 box at (40, 80), or an empty screen.
std::string PgsDisplaySet(double seconds, bool box, int number) {
  constexpr int kX = 40, kY = 80, kWidth = 80, kHeight = 20;
  std::string composition;
  PutBigEndian(composition, 160, 2);
  PutBigEndian(composition, 120, 2);
  PutBigEndian(composition, 0x10, 1);  // frame rate code
  PutBigEndian(composition, static_cast<std::uint64_t>(number), 2);
  // The box set starts an epoch; the later set is a normal composition with no objects, which
  // clears the screen.
  PutBigEndian(composition, box ? 0x80 : 0x00, 1);  // epoch start / normal
  PutBigEndian(composition, 0, 2);                  // no palette update, palette 0
  PutBigEndian(composition, box ? 1 : 0, 1);        // composed objects
  if (box) {
    PutBigEndian(composition, 0, 4);  // object 0 in window 0, not cropped
    PutBigEndian(composition, kX, 2);
    PutBigEndian(composition, kY, 2);
  }
  std::string window;
  // One window, number 0, placed and sized exactly as the box.
  PutBigEndian(window, 1, 1);
  PutBigEndian(window, 0, 1);
  for (int value : {kX, kY, kWidth, kHeight}) PutBigEndian(window, static_cast<unsigned>(value), 2);
  // Composition and window segments always come first; palette and object only with the box; the
  // empty 0x80 segment always ends the set.
  std::string out = PgsSegment(seconds, 0x16, composition) + PgsSegment(seconds, 0x17, window);
  if (box) {
    std::string palette;
    PutBigEndian(palette, 0, 2);  // palette 0, version 0
    // Palette entry 1: luma 235, both chroma 128, alpha 255, the opaque white the box is drawn in.
    for (int value : {1, 235, 128, 128, 255})
      PutBigEndian(palette, static_cast<unsigned>(value), 1);
    std::string lines;  // run-length coded: one byte per pixel of colour 1, 0 0 ends a line
    // 20 lines of 82 bytes each give 1640 bytes.
    for (int y = 0; y < kHeight; ++y) lines += std::string(kWidth, '\x01') + std::string(2, '\0');
    std::string object;
    PutBigEndian(object, 0, 3);     // object 0, version 0
    PutBigEndian(object, 0xC0, 1);  // first and last fragment
    // The length counts the 4 bytes of width and height as well: 1640 + 4 = 1644.
    PutBigEndian(object, lines.size() + 4, 3);
    PutBigEndian(object, kWidth, 2);
    PutBigEndian(object, kHeight, 2);
    out += PgsSegment(seconds, 0x14, palette) + PgsSegment(seconds, 0x15, object + lines);
  }
  return out + PgsSegment(seconds, 0x80, "");
}

}  // namespace

std::string BitmapSubtitleFixture() {
  // ffmpeg encodes DVD subtitles only from bitmaps: it gets them from a disc-style PGS
  // stream written here, keeping its times (-copyts) and ending each at the next.
  const std::string pgs = TempDir() + "/white_box.sup";
  // The box shows from 1 s and is cleared at 2 s, over 3 s of black video.
  std::ofstream(pgs, std::ios::binary) << PgsDisplaySet(1, true, 0) << PgsDisplaySet(2, false, 1);
  return MakeFixture("player_dvdsub.mkv",
                     "-copyts -fix_sub_duration -i " + ShellQuote(pgs) +
                         " -f lavfi -i color=c=black:size=160x120:rate=25:duration=3 "
                         "-map 1:v -map 0:s -c:v mpeg4 -c:s dvdsub");
}

// Overwrite 0 keeps a driver chosen before, such as one set by DiskAudio or NoSoundDevice. On
// failure `error` is written, so it must not be null.
bool LoadPlayerLibraries(std::string* error) {
  // No sound card is needed: SDL's dummy driver paces the audio like a device would.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (LoadLibs(kPlayerLibs)) return true;
  *error = LastError();
  return false;
}

// Positions and states are appended in arrival order, duplicates included, and each append wakes
// WaitForState. The file-open callback records duration and width without waking anyone.
PlayerRecorder::PlayerRecorder(TCustomPlayer& player, bool in_main_thread) : player_(player) {
  player.SetTriggerEventInMainThread(in_main_thread);
  player.SetOnPosition([this](TCustomPlayer&, std::int64_t pts) {
    std::lock_guard lock(mutex_);
    positions_.push_back(pts);
    changed_.notify_all();
  });
  player.SetOnState([this](TCustomPlayer&, TPlayState state) {
    std::lock_guard lock(mutex_);
    states_.push_back(state);
    changed_.notify_all();
  });
  player.SetOnFileOpen([this](TCustomPlayer&, std::int64_t duration, int width, int, int&, int&) {
    std::lock_guard lock(mutex_);
    duration_ = duration;
    frame_width_ = width;
  });
}

// Stops playback before removing the callbacks, whose lambdas capture this.
PlayerRecorder::~PlayerRecorder() {
  player_.Stop(true);
  player_.SetOnPosition(nullptr);
  player_.SetOnState(nullptr);
  player_.SetOnFileOpen(nullptr);
}

// Searches the whole history, so a state that arrived before the call returns true at once; Clear
// forgets old states. Returns false once timeout passes.
bool PlayerRecorder::WaitForState(TPlayState state, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return std::find(states_.begin(), states_.end(), state) != states_.end();
  });
}

// Returns a copy taken under the lock, so callers read it without holding the mutex.
std::vector<std::int64_t> PlayerRecorder::Positions() const {
  std::lock_guard lock(mutex_);
  return positions_;
}

std::vector<TPlayState> PlayerRecorder::States() const {
  std::lock_guard lock(mutex_);
  return states_;
}

std::int64_t PlayerRecorder::Duration() const {
  std::lock_guard lock(mutex_);
  return duration_;
}

int PlayerRecorder::FrameWidth() const {
  std::lock_guard lock(mutex_);
  return frame_width_;
}

// Duration and width survive; only the two histories are emptied.
void PlayerRecorder::Clear() {
  std::lock_guard lock(mutex_);
  positions_.clear();
  states_.clear();
}

// Averages every byte of the bitmap; an empty one gives 0.
double MeanByte(const TBitmap& bitmap) {
  if (bitmap.Bits.empty()) return 0;
  const double sum = std::accumulate(bitmap.Bits.begin(), bitmap.Bits.end(), 0.0);
  return sum / static_cast<double>(bitmap.Bits.size());
}

// Clips rect to the bitmap and reads three bytes per pixel, row by row via ScanLine. With Left 150
// and Width 20 on a 160-wide bitmap, x0 is 150 and x1 is 160: 10 pixels, 30 bytes a row. A rect
// wholly outside gives 0.
double MeanByte(const TBitmap& bitmap, const TRect& rect) {
  const int x0 = std::max(0, rect.Left), x1 = std::min(bitmap.Width, rect.Left + rect.Width);
  const int y0 = std::max(0, rect.Top), y1 = std::min(bitmap.Height, rect.Top + rect.Height);
  if (x0 >= x1 || y0 >= y1) return 0;
  double sum = 0;
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    sum = std::accumulate(row + 3 * x0, row + 3 * x1, sum);
  }
  return sum / (3.0 * (x1 - x0) * (y1 - y0));
}

void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace kestrel::test
