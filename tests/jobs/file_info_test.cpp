// What the file information window shows: the texts' rules on their own, then real files
// read by the probe (ffprobe's view of the same files as the oracle).
#include "jobs/file_info.h"

#include <gtest/gtest.h>

#include "jobs/short_path.h"
#include "medialib/library_loader.h"
#include "tests/support/fixtures.h"

namespace kestrel::jobs {
namespace {

// Names and numbers as a user reads them: codecs by their common names (the libraries'
// descriptive names as they are in the libraries this program loads), never the
// container's list of names or a raw tag; rates with units; times as H:MM:SS.
TEST(FileInfoTexts, NamesAndNumbersReadAsUsersKnowThem) {
  // DurationText takes microseconds and drops fractions: 83250000 is 83.25 s, shown 0:01:23, and
  // 3723999999 is just under 3724 s, shown 1:02:03. BitRateText rounds to kb/s: 1499600 b/s is
  // 1499.6, shown 1500.
  const struct {
    std::string text;
    const char* expected;
  } cases[] = {
      {CodecTitle("h264", "H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10"), "H.264"},
      {CodecTitle("hevc", "H.265 / HEVC (High Efficiency Video Coding)"), "HEVC (H.265)"},
      {CodecTitle("aac", "AAC (Advanced Audio Coding)"), "AAC"},
      {CodecTitle("mp3", "MP3 (MPEG audio layer 3)"), "MP3"},
      {CodecTitle("ac3", "ATSC A/52A (AC-3)"), "AC-3"},
      {CodecTitle("mpeg4", "MPEG-4 part 2"), "MPEG-4 part 2"},
      {CodecTitle("pcm_s16le", "PCM signed 16-bit little-endian"),
       "PCM signed 16-bit little-endian"},
      {CodecTitle("mystery", ""), "mystery"},
      {CodecTitle("", ""), ""},
      {ContainerTitle("mov,mp4,m4a,3gp,3g2,mj2", "QuickTime / MOV"), "MP4 / QuickTime"},
      {ContainerTitle("matroska,webm", "Matroska / WebM"), "Matroska / WebM"},
      {ContainerTitle("avi", "AVI (Audio Video Interleaved)"), "AVI (Audio Video Interleaved)"},
      {ContainerTitle("odd", ""), "odd"},
      {DurationText(83250000), "0:01:23"},
      {DurationText(3723999999), "1:02:03"},
      {DurationText(0), "0:00:00"},
      {DurationText(-1), "unknown"},
      {BitRateText(128000), "128 kb/s"},
      {BitRateText(1499600), "1500 kb/s"},
      {BitRateText(0), "unknown"},
      {BitRateText(-1), "unknown"},
      {SampleRateText(44100), "44100 Hz"},
      {SampleRateText(-1), ""},
      {ChannelsText(1), "1 (mono)"},
      {ChannelsText(2), "2 (stereo)"},
      {ChannelsText(6), "6 (5.1)"},
      {ChannelsText(3), "3"},
      {ChannelsText(-1), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(FileInfoTexts, FrameRatesAndFrameCounts) {
  EXPECT_EQ(FrameRateText(25, 1), "25");
  // Rates show at most three decimals without trailing zeros: 30000/1001 is 29.97002..., shown
  // 29.97; 24000/1001 is 23.97602..., shown 23.976; 0/0 gives an empty text.
  EXPECT_EQ(FrameRateText(30000, 1001), "29.97");
  EXPECT_EQ(FrameRateText(24000, 1001), "23.976");
  EXPECT_EQ(FrameRateText(0, 0), "");

  TVideoStreamInfo video;
  video.FrameRateNum = 25;
  video.FrameRateDen = 1;
  EXPECT_EQ(TotalFramesText(video, -1), "");  // neither a count nor a duration
  // With no stream duration the file's is used: 83.25 s at 25 frames a second is 2081.25, shown as
  // about 2081.
  EXPECT_EQ(TotalFramesText(video, 83250000), "about 2081");
  video.DurationUS = 2000000;  // the stream's own duration goes first
  EXPECT_EQ(TotalFramesText(video, 83250000), "about 50");
  video.FrameCount = 49;  // a count the container declares is shown as it is
  EXPECT_EQ(TotalFramesText(video, 83250000), "49");
}

TEST(FileInfoTexts, LongPathsAreShortened) {
  const std::string sixty = "/home/user/videos/" + std::string(38, 'a') + ".avi";
  ASSERT_EQ(sixty.size(), 60u);
  // The 60-byte path keeps its first 40 characters, then "...", the extension and two spaces; the
  // 45-byte one stays whole.
  EXPECT_EQ(ShortFileInfoName(sixty), sixty.substr(0, 40) + "...avi  ");
  const std::string forty_five = "/v/" + std::string(38, 'b') + ".avi";
  ASSERT_EQ(forty_five.size(), 45u);
  EXPECT_EQ(ShortFileInfoName(forty_five), forty_five);
  const std::string cyrillic = "/видео/" + std::string(50, 'c') + ".mkv";  // 2-byte letters
  // The limit counts characters, not bytes: the 7 characters of "/видео/" plus 33 c make the same
  // 40 kept, though the letters take 2 bytes each.
  EXPECT_EQ(ShortFileInfoName(cyrillic), "/видео/" + std::string(33, 'c') + "...mkv  ");
}

class FileInfoRead : public testing::Test {
 protected:
  // The probe libraries are loaded once for the suite; a failure stops its tests with the loader's
  // last error.
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLibs(kProbeLibs)) << LastError(); }
};

TEST_F(FileInfoRead, AudioFirstFileFillsBothGroups) {
  // The sound is mapped first, so stream 0 is audio; the reader must still find the video stream
  // and fill both groups.
  const std::string file = test::MakeFixture(
      "info_audio_first.mkv",
      "-f lavfi -i sine=frequency=440:duration=2 -f lavfi -i testsrc=size=160x120:rate=25:"
      "duration=2 -map 0:a -map 1:v -c:a libmp3lame -ar 44100 -c:v mpeg4");
  const TFileInfoTexts texts = ReadFileInfo(file);
  ASSERT_TRUE(texts.error.empty()) << texts.error;
  EXPECT_EQ(texts.container, "Matroska / WebM");
  ASSERT_TRUE(texts.has_video);
  EXPECT_EQ(texts.format, "MPEG-4 part 2");
  EXPECT_EQ(texts.resolution, "160x120");
  EXPECT_EQ(texts.frame_rate, "25");
  // Matroska declares no count: 2 s at 25 frames a second (the sound may end a little later).
  EXPECT_TRUE(texts.total_frames == "about 50" || texts.total_frames == "about 51")
      << texts.total_frames;
  ASSERT_TRUE(texts.has_audio);
  EXPECT_EQ(texts.audio_format, "MP3");
  EXPECT_EQ(texts.sample_rate, "44100 Hz");
  EXPECT_EQ(texts.channels, "1 (mono)");
}

TEST_F(FileInfoRead, AudioOnlyFileAndExactDuration) {
  const std::string file = test::MakeFixture(
      "info_83_25.wav",
      "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=83.25 -c:a pcm_s16le");
  const TFileInfoTexts texts = ReadFileInfo(file);
  ASSERT_TRUE(texts.error.empty()) << texts.error;
  EXPECT_EQ(texts.duration, "0:01:23");
  EXPECT_EQ(texts.format, "");
  EXPECT_FALSE(texts.has_video);
  EXPECT_EQ(texts.resolution, "");
  EXPECT_EQ(texts.total_frames, "");
  ASSERT_TRUE(texts.has_audio);
  EXPECT_EQ(texts.audio_format, "PCM signed 16-bit little-endian");
  // 16-bit mono PCM at 8000 Hz is 8000 × 16 = 128000 b/s, hence 128 kb/s.
  EXPECT_EQ(texts.audio_bit_rate, "128 kb/s");
  EXPECT_EQ(texts.sample_rate, "8000 Hz");
}

TEST_F(FileInfoRead, DeclaredFrameCountAndUnreadableFiles) {
  const std::string file = test::MakeFixture(
      "info_count.mp4", "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v mpeg4");
  const auto oracle = test::Ffprobe(file);
  const TFileInfoTexts texts = ReadFileInfo(file);
  // MP4 declares a frame count, so the text must be ffprobe's bare number, with no "about".
  EXPECT_EQ(texts.total_frames, oracle.at("streams.stream.0.nb_frames"));
  EXPECT_EQ(texts.container, "MP4 / QuickTime");
  EXPECT_EQ(texts.format, "MPEG-4 part 2");
  // The expected text goes through BitRateText too, so both sides are rounded the same way.
  EXPECT_EQ(texts.video_bit_rate, BitRateText(std::stoll(oracle.at("streams.stream.0.bit_rate"))));
  EXPECT_FALSE(texts.has_audio);

  const TFileInfoTexts missing = ReadFileInfo(test::TempDir() + "/no such file.avi");
  EXPECT_FALSE(missing.error.empty());
  // A file that cannot be read still gets its shortened name, with the reason in error.
  EXPECT_EQ(missing.name, ShortFileInfoName(test::TempDir() + "/no such file.avi"));
  const std::string empty = test::CorpusFile("mp3_empty_0bytes_mutagen.mp3");
  // CorpusFile gives an empty path when a corpus file is not available, and the check is then
  // skipped.
  if (!empty.empty()) {
    EXPECT_FALSE(ReadFileInfo(empty).error.empty());
  }
  const std::string subtitles = test::CorpusFile("mkv_subtitles_only_exo.mkv");
  if (!subtitles.empty()) {
    const TFileInfoTexts only_text = ReadFileInfo(subtitles);
    EXPECT_TRUE(only_text.error.empty()) << only_text.error;
    EXPECT_FALSE(only_text.has_video || only_text.has_audio);
  }
  const std::string truncated = test::CorpusFile("mp4_truncated_mutagen.mp4");
  if (!truncated.empty()) {
    // For the truncated file only the absence of a throw is checked, not what is shown.
    EXPECT_NO_THROW(ReadFileInfo(truncated));
  }
}

}  // namespace
}  // namespace kestrel::jobs
