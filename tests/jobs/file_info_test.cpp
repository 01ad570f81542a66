// What the file information window shows: the texts' rules on their own, then real files
// read by the probe (ffprobe's view of the same files as the oracle).
#include "jobs/file_info.h"

#include <gtest/gtest.h>

#include "jobs/short_path.h"
#include "medialib/library_loader.h"
#include "tests/support/fixtures.h"

namespace kestrel::jobs {
namespace {

TEST(FileInfoTexts, AudioFormatComesFromTheFirstAudioLine) {
  EXPECT_EQ(AudioFormatOfDescription("Input #0, mp3\r\n  Stream #0.0: Audio: mp3, 44100 Hz, "
                                     "stereo\r\n  Stream #0.1: Audio: aac, 48000 Hz\r\n"),
            "mp3");
  EXPECT_EQ(AudioFormatOfDescription("  Stream #0.0: Audio: flac\r\n  Stream #0.1: Video: h264, "
                                     "yuv420p\r\n"),
            "flac");  // no comma on its line
  EXPECT_EQ(AudioFormatOfDescription("  Stream #0.0: Video: h264, yuv420p\r\n"), "");
}

TEST(FileInfoTexts, FrameRatesAndFrameCounts) {
  EXPECT_EQ(FrameRateText(25, 1), "25");
  EXPECT_EQ(FrameRateText(30000, 1001), "29.97");
  EXPECT_EQ(FrameRateText(24000, 1001), "23.976");
  EXPECT_EQ(FrameRateText(0, 0), "");

  TVideoStreamInfo video;
  video.FrameRateNum = 25;
  video.FrameRateDen = 1;
  EXPECT_EQ(TotalFramesText(video, -1), "");  // neither a count nor a duration
  EXPECT_EQ(TotalFramesText(video, 83250000), "about 2081");
  video.DurationUS = 2000000;  // the stream's own duration goes first
  EXPECT_EQ(TotalFramesText(video, 83250000), "about 50");
  video.FrameCount = 49;  // a count the container declares is shown as it is
  EXPECT_EQ(TotalFramesText(video, 83250000), "49");
}

TEST(FileInfoTexts, LongPathsAreShortened) {
  const std::string sixty = "/home/user/videos/" + std::string(38, 'a') + ".avi";
  ASSERT_EQ(sixty.size(), 60u);
  EXPECT_EQ(ShortFileInfoName(sixty), sixty.substr(0, 40) + "...avi  ");
  const std::string forty_five = "/v/" + std::string(38, 'b') + ".avi";
  ASSERT_EQ(forty_five.size(), 45u);
  EXPECT_EQ(ShortFileInfoName(forty_five), forty_five);
  const std::string cyrillic = "/видео/" + std::string(50, 'c') + ".mkv";  // 2-byte letters
  EXPECT_EQ(ShortFileInfoName(cyrillic), "/видео/" + std::string(33, 'c') + "...mkv  ");
}

class FileInfoRead : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLibs(kProbeLibs)) << LastError(); }
};

TEST_F(FileInfoRead, AudioFirstFileFillsBothGroups) {
  const std::string file = test::MakeFixture(
      "info_audio_first.mkv",
      "-f lavfi -i sine=frequency=440:duration=2 -f lavfi -i testsrc=size=160x120:rate=25:"
      "duration=2 -map 0:a -map 1:v -c:a libmp3lame -ar 44100 -c:v mpeg4");
  const TFileInfoTexts texts = ReadFileInfo(file);
  ASSERT_TRUE(texts.error.empty()) << texts.error;
  EXPECT_EQ(texts.format, "matroska,webm");
  ASSERT_TRUE(texts.has_video);
  EXPECT_EQ(texts.resolution, "160x120");
  EXPECT_EQ(texts.frame_rate, "25");
  // Matroska declares no count: 2 s at 25 frames a second (the sound may end a little later).
  EXPECT_TRUE(texts.total_frames == "about 50" || texts.total_frames == "about 51")
      << texts.total_frames;
  ASSERT_TRUE(texts.has_audio);
  EXPECT_EQ(texts.audio_format, "mp3");
  EXPECT_EQ(texts.sample_rate, "44100");
  EXPECT_EQ(texts.channels, "1");
}

TEST_F(FileInfoRead, AudioOnlyFileAndExactDuration) {
  const std::string file = test::MakeFixture(
      "info_83_25.wav",
      "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=83.25 -c:a pcm_s16le");
  const TFileInfoTexts texts = ReadFileInfo(file);
  ASSERT_TRUE(texts.error.empty()) << texts.error;
  EXPECT_EQ(texts.duration, "83.250 Second");
  EXPECT_FALSE(texts.has_video);
  EXPECT_EQ(texts.resolution, "");
  EXPECT_EQ(texts.total_frames, "");
  ASSERT_TRUE(texts.has_audio);
  EXPECT_EQ(texts.audio_format.substr(0, 9), "pcm_s16le");
  EXPECT_EQ(texts.audio_bit_rate, "128000");
  EXPECT_EQ(texts.sample_rate, "8000");
}

TEST_F(FileInfoRead, DeclaredFrameCountAndUnreadableFiles) {
  const std::string file = test::MakeFixture(
      "info_count.mp4", "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v mpeg4");
  const auto oracle = test::Ffprobe(file);
  const TFileInfoTexts texts = ReadFileInfo(file);
  EXPECT_EQ(texts.total_frames, oracle.at("streams.stream.0.nb_frames"));
  EXPECT_FALSE(texts.has_audio);

  const TFileInfoTexts missing = ReadFileInfo(test::TempDir() + "/no such file.avi");
  EXPECT_FALSE(missing.error.empty());
  EXPECT_EQ(missing.name, ShortFileInfoName(test::TempDir() + "/no such file.avi"));
  const std::string empty = test::CorpusFile("mp3_empty_0bytes_mutagen.mp3");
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
    EXPECT_NO_THROW(ReadFileInfo(truncated));
  }
}

}  // namespace
}  // namespace kestrel::jobs
