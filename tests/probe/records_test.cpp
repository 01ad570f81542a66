// The probe's records, summary fields, errors and life cycle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "medialib/av.h"
#include "medialib/library_loader.h"
#include "medialib/media_logger.h"
#include "probe/av_probe.h"
#include "tests/probe/probe_fixtures.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

// Loads the probe's libraries before every test. A failed ASSERT in SetUp skips the test body, so
// no test below runs against a half-loaded set, and the loader's error text is reported instead.
class ProbeRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::LoadProbeLibraries(&error)) << error;
  }
};

// Checks the state a probe has when it holds no file: after construction, a failed LoadFile,
// CloseFile, or attaching a null context. The ten summary numbers read -1. The default stream's
// start time reads 0, not -1, and the input format name is empty.
void ExpectNothingLoaded(const TAVProbe& probe) {
  EXPECT_EQ(probe.FormatContext(), nullptr);
  const std::int64_t summary[] = {probe.FileSize(),
                                  probe.StreamCount(),
                                  probe.ProgramCount(),
                                  probe.AudioStreamCount(),
                                  probe.VideoStreamCount(),
                                  probe.SubtitleStreamCount(),
                                  probe.FirstAudioStreamIndex(),
                                  probe.FirstVideoStreamIndex(),
                                  probe.FirstSubtitleStreamIndex(),
                                  probe.DefaultStreamIndex()};
  for (std::int64_t value : summary) EXPECT_EQ(value, -1);
  EXPECT_EQ(probe.DefaultStreamStartTime(), 0);
  EXPECT_EQ(probe.InputFormatName(), "");
}

// Each query gets its own fresh probe, so the message checked after it comes from that query
// alone. Queries that return strings count as succeeding when the string is non-empty.
TEST_F(ProbeRecords, EveryQueryOfAnEmptyProbeSaysFileNotLoaded) {
  const std::pair<const char*, std::function<bool(TAVProbe&)>> queries[] = {
      {"GetFileStreamInfo",
       [](TAVProbe& p) {
         // Filling a field before the call shows that a failed query clears its record instead of
         // leaving stale values: Title goes from "stale" to empty, and the numbers go to -1.
         TFileStreamInfo info;
         info.Title = "stale";
         bool ok = p.GetFileStreamInfo(info);
         EXPECT_EQ(info.Duration, -1);
         EXPECT_EQ(info.BitRate, -1);
         EXPECT_EQ(info.TimeStamp, -1);
         EXPECT_EQ(info.Title, "");
         return ok;
       }},
      {"GetVideoStreamInfo",
       [](TAVProbe& p) {
         TVideoStreamInfo info;
         bool ok = p.GetVideoStreamInfo(0, info);
         EXPECT_EQ(info.Width, -1);
         EXPECT_EQ(info.DisplayAspectRatio, -1.0f);
         return ok;
       }},
      {"GetAudioStreamInfo",
       [](TAVProbe& p) {
         TAudioStreamInfo info;
         // Index -1, which elsewhere selects the first stream of the kind, still fails here
         // because no file is loaded.
         return p.GetAudioStreamInfo(-1, info);
       }},
      {"GetFileInfoText",
       [](TAVProbe& p) {
         std::string text = "stale";
         bool ok = p.GetFileInfoText(text);
         EXPECT_EQ(text, "");
         return ok;
       }},
      {"FileName", [](TAVProbe& p) { return !p.FileName().empty(); }},
      {"FormatName", [](TAVProbe& p) { return !p.FormatName().empty(); }},
      {"IsAudioStream", [](TAVProbe& p) { return p.IsAudioStream(0); }},
      {"IsVideoStream", [](TAVProbe& p) { return p.IsVideoStream(0); }},
  };
  for (const auto& [name, query] : queries) {
    SCOPED_TRACE(name);
    TAVProbe probe;
    ExpectNothingLoaded(probe);
    EXPECT_FALSE(query(probe));
    // The message is the same for every query and does not name the query.
    EXPECT_EQ(probe.LastErrMsg(), "file not loaded.");
  }
}

// Only the probe's own failures should reach the handler: the empty-probe warning, then the
// missing-video error, in call order. The successful load in between adds no line at Info level or
// above.
TEST_F(ProbeRecords, FailuresGoToTheLogWithTheirLevel) {
  std::vector<TLogInfo> lines;
  MediaLogger().SetTriggerEventInMainThread(false);
  MediaLogger().SetLogLevel(llInfo);
  // The handler captures lines by reference, and the logger is shared by all tests, so the handler
  // is cleared before the vector goes out of scope.
  MediaLogger().SetOnLog([&](const TLogInfo& info) {
    if (info.sender != &MediaLogger()) lines.push_back(info);  // library output aside
  });
  TAVProbe probe;
  // The result is ignored. Only the side effect is wanted: a warning-level line with the probe as
  // sender.
  probe.FormatName();
  ASSERT_TRUE(probe.LoadFile(test::ProbeFixture("audio.mp3")));
  TVideoStreamInfo video;
  // Index -1 asks for the first video stream. audio.mp3 has none, and that is logged at error
  // level rather than as a warning.
  probe.GetVideoStreamInfo(-1, video);
  MediaLogger().SetOnLog(nullptr);

  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].sender, &probe);
  EXPECT_EQ(lines[0].level, llWarning);
  EXPECT_EQ(lines[0].message, "file not loaded.");
  EXPECT_EQ(lines[1].level, llError);
  EXPECT_EQ(lines[1].message, "no video stream.");
}

// audio.mp3 holds one audio stream, at index 0. With no video stream, the default stream falls to
// it.
TEST_F(ProbeRecords, AudioOnlyFileDefaultsToItsAudioStream) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(test::ProbeFixture("audio.mp3"))) << probe.LastErrMsg();
  EXPECT_EQ(probe.FirstVideoStreamIndex(), -1);
  EXPECT_EQ(probe.FirstAudioStreamIndex(), 0);
  EXPECT_EQ(probe.DefaultStreamIndex(), 0);
  TVideoStreamInfo video;
  EXPECT_FALSE(probe.GetVideoStreamInfo(-1, video));
  EXPECT_EQ(probe.LastErrMsg(), "no video stream.");
  EXPECT_EQ(video.Width, -1);
  TAudioStreamInfo audio;
  ASSERT_TRUE(probe.GetAudioStreamInfo(-1, audio));
  EXPECT_EQ(audio.SampleRate, 44100);
  TFileStreamInfo file;
  ASSERT_TRUE(probe.GetFileStreamInfo(file));
  EXPECT_EQ(file.Title, "Tone");
  // The expected start time is the default stream's own start_time, or 0 when the container marks
  // it unset with AV_NOPTS_VALUE.
  EXPECT_EQ(probe.DefaultStreamStartTime(),
            probe.FormatContext()->streams[0]->start_time == AV_NOPTS_VALUE
                ? 0
                : probe.FormatContext()->streams[0]->start_time);
}

// h264_aac.mp4 has two streams: video at 0 and audio at 1. Every refusal names the index it got.
// The cases share one probe, and each call overwrites LastErrMsg.
TEST_F(ProbeRecords, WrongStreamIndexesAreRefused) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(test::ProbeFixture("h264_aac.mp4"))) << probe.LastErrMsg();
  struct Case {
    const char* what;
    std::function<bool()> query;
    const char* message;
  };
  TVideoStreamInfo video;
  TAudioStreamInfo audio;
  // The Is*Stream checks reject -1 as invalid, while the Get*Info queries take -1 to mean the
  // first stream of the kind.
  const Case cases[] = {
      {"video of audio", [&] { return probe.GetVideoStreamInfo(1, video); },
       "stream #1 is not video stream."},
      {"audio of video", [&] { return probe.GetAudioStreamInfo(0, audio); },
       "stream #0 is not audio stream."},
      {"video past end", [&] { return probe.GetVideoStreamInfo(2, video); },
       "stream index #2 is invalid."},
      {"audio past end", [&] { return probe.GetAudioStreamInfo(7, audio); },
       "stream index #7 is invalid."},
      {"is audio past end", [&] { return probe.IsAudioStream(2); }, "stream index #2 is invalid."},
      {"is video negative", [&] { return probe.IsVideoStream(-1); },
       "stream index #-1 is invalid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.query());
    EXPECT_EQ(probe.LastErrMsg(), c.message);
  }
  // The failed queries leave their records at -1, even after several refusals in a row.
  EXPECT_EQ(video.Width, -1);
  EXPECT_EQ(audio.SampleRate, -1);
  // The same indexes pass when the kind matches, so the refusals above came from the kind or range
  // check.
  EXPECT_TRUE(probe.IsVideoStream(0));
  EXPECT_TRUE(probe.IsAudioStream(1));
}

// Each case first loads a good file, so the test also shows that a failed LoadFile drops what was
// loaded before.
TEST_F(ProbeRecords, FailedLoadsLeaveNothingLoadedWithAClearMessage) {
  // The directory's name contains a space. Like the empty file, it fails with a message that
  // starts with the path and a colon; the rest of the text is left open.
  const std::string dir = test::TempDir() + "/a folder";
  std::filesystem::create_directories(dir);
  const std::string missing = test::TempDir() + "/missing.mp4";
  const std::string empty = test::WriteTestFile("empty.avi", "");
  const struct {
    std::string path;
    std::string forced;
    std::string message_start;
  } cases[] = {
      {missing, "", missing + ": No such file or directory"},
      {dir, "", dir + ": "},
      {empty, "", empty + ": "},
      {test::ProbeFixture("audio.mp3"), "no_such_format", "Unknown input format: no_such_format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(test::ProbeFixture("h264_aac.mp4")));
    EXPECT_FALSE(probe.LoadFile(c.path, c.forced));
    // rfind(prefix, 0) == 0 is a starts-with test, because it searches only at position 0. For the
    // forced format, the message starts with the format's text instead of the path.
    EXPECT_EQ(probe.LastErrMsg().rfind(c.message_start, 0), 0u) << probe.LastErrMsg();
    ExpectNothingLoaded(probe);
  }
}

// A forced format is reported both as FormatName and as InputFormatName, and CloseFile forgets it.
TEST_F(ProbeRecords, ForcedFormatIsUsedAndKept) {
  // 1500 bytes of anything are 8-bit samples to the raw PCM demuxer.
  const std::string raw = test::WriteTestFile("samples.raw", std::string(1500, '\x80'));
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(raw, "u8")) << probe.LastErrMsg();
  EXPECT_EQ(probe.FormatName(), "u8");
  EXPECT_EQ(probe.InputFormatName(), "u8");
  EXPECT_EQ(probe.FileSize(), 1500);
  EXPECT_EQ(probe.AudioStreamCount(), 1);
  probe.CloseFile();
  EXPECT_EQ(probe.InputFormatName(), "");
  ExpectNothingLoaded(probe);
}

// Copies audio.mp3 under names with Cyrillic and Chinese letters, a space, a colon, a leading dash
// and an absolute path, then checks that each loads and that FileName returns it exactly as given.
// chdir makes the relative names resolve in the temp dir.
TEST_F(ProbeRecords, NamesOfAnyKindProbeAndReadBack) {
  const std::string source = test::ReadFileBytes(test::ProbeFixture("audio.mp3"));
  ASSERT_EQ(chdir(test::TempDir().c_str()), 0);
  const std::string names[] = {"Клип.mp3", "视频 文件.mp3", "clip:1.mp3", "-dash.mp3",
                               test::TempDir() + "/C:video.mp3"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // For a relative name, rfind returns npos and npos + 1 wraps to 0, so the whole name is kept.
    // The absolute name keeps only its last part, "C:video.mp3".
    test::WriteTestFile(name.substr(name.rfind('/') + 1), source);
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(name)) << probe.LastErrMsg();
    EXPECT_EQ(probe.FileName(), name);
    EXPECT_EQ(probe.FileSize(), static_cast<std::int64_t>(source.size()));
  }
}

// The caller opens the context itself. The attaching probe reads it like a loaded file but leaves
// it open, so the caller can still read a frame from it afterwards and must close it.
TEST_F(ProbeRecords, AttachedContextIsReadButNeverClosed) {
  const std::string path = test::ProbeFixture("h264_aac.mp4");
  AVFormatContext* context = nullptr;
  ASSERT_EQ(av::avformat_open_input(&context, path.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(av::avformat_find_stream_info(context, nullptr), 0);

  // A probe that loads the same file by path supplies the expected size.
  TAVProbe loaded;
  ASSERT_TRUE(loaded.LoadFile(path));
  {
    TAVProbe probe;
    probe.AttachFormatContext(context);
    EXPECT_EQ(probe.FormatContext(), context);
    EXPECT_EQ(probe.FileSize(), loaded.FileSize());
    EXPECT_EQ(probe.StreamCount(), 2);
    EXPECT_EQ(probe.DefaultStreamIndex(), 0);
    EXPECT_EQ(probe.FileName(), path);
    TVideoStreamInfo video;
    ASSERT_TRUE(probe.GetVideoStreamInfo(-1, video));
    EXPECT_EQ(video.Width, 160);
    // Attaching null detaches the context. The probe then reports nothing loaded, and the context
    // is reattached and used afterwards, which shows it was not closed.
    probe.AttachFormatContext(nullptr);
    ExpectNothingLoaded(probe);
    probe.AttachFormatContext(context);
  }  // the probe's destructor must leave the context open

  AVPacket* packet = av::av_packet_alloc();
  EXPECT_EQ(av::av_read_frame(context, packet), 0);
  av::av_packet_free(&packet);
  av::avformat_close_input(&context);
}

// A context built by hand, as a caller may attach one, with a stream whose time base is
// 0/0 and whose sample aspect ratio differs from the codec's.
struct HandMadeContext {
  // Builds a context with no I/O context and no input format. Its one 720x576 video stream has a
  // stream-level aspect of 4:3, unlike the codec's 1:1, and a 0/0 time base that would make any
  // time conversion divide by zero.
  HandMadeContext() {
    context = av::avformat_alloc_context();
    AVStream* stream = av::avformat_new_stream(context, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_MPEG4;
    stream->codecpar->width = 720;
    stream->codecpar->height = 576;
    stream->codecpar->sample_aspect_ratio = {1, 1};
    stream->sample_aspect_ratio = {4, 3};
    stream->time_base = {0, 0};
    stream->start_time = 3;
    stream->duration = 10;
  }
  // The context was never opened, so it is released with avformat_free_context, which also frees
  // its streams and any url a test set.
  ~HandMadeContext() { av::avformat_free_context(context); }
  AVFormatContext* context = nullptr;
};

// The probe repairs the 0/0 time base in the stream itself, setting it to 1/1, so times count
// whole seconds. A start of 3 gives 3,000,000 microseconds, and a duration of 10 gives 10,000,000.
TEST_F(ProbeRecords, ZeroTimeBaseIsReadAsOneAndStaysCorrected) {
  HandMadeContext made;
  TAVProbe probe;
  probe.AttachFormatContext(made.context);
  TVideoStreamInfo video;
  ASSERT_TRUE(probe.GetVideoStreamInfo(0, video)) << probe.LastErrMsg();
  EXPECT_EQ(video.StartTime, 3);
  EXPECT_EQ(video.StartTimeUS, 3000000);
  EXPECT_EQ(video.DurationUS, 10000000);
  EXPECT_EQ(made.context->streams[0]->time_base.num, 1);
  EXPECT_EQ(made.context->streams[0]->time_base.den, 1);
  // The container's pixel shape (a Matroska display size) wins over the codec's 1:1.
  EXPECT_FLOAT_EQ(video.DisplayAspectRatio, 720.0f * 4 / (576 * 3));
  // The pixel shape 4:3 comes from the stream. With 720x576 the display ratio is 2880/1728, about
  // 1.667.
  EXPECT_EQ(video.PixelAspectNum, 4);
  EXPECT_EQ(video.PixelAspectDen, 3);
  EXPECT_EQ(probe.DefaultStreamStartTime(), 3);
  // With no input format, the format name is empty.
  EXPECT_EQ(probe.FormatName(), "");
}

// Each case unloads a library in a child process that ends at once, so neither the other
// cases nor the leak check at exit see a half-loaded set.
void ExpectMissingLibraryRaises(TLibraryIndex library, const std::string& message) {
  // Runs inside the child process that EXPECT_EXIT starts, so unloading a library here leaves the
  // parent's libraries in place.
  TAVProbe probe;
  UnloadLib(library);
  std::string raised;
  try {
    // The file need not exist. The expected text is the library's, so the missing library is
    // reported before any opening is tried.
    probe.LoadFile("whatever.mp4");
  } catch (const std::runtime_error& error) {
    raised = error.what();
  }
  bool attach_raised = false;
  try {
    // Attaching a context, even a null one, also checks the libraries and must raise too.
    probe.AttachFormatContext(nullptr);
  } catch (const std::runtime_error&) {
    attach_raised = true;
  }
  // The parent matches this line on stderr. " twice" is added only when both calls raised.
  std::fprintf(stderr, "raised [%s]%s\n", raised.c_str(), attach_raised ? " twice" : "");
  // std::_Exit ends the child at once, skipping destructors and exit handlers. The exit code is 0
  // only when the text matched and both calls raised.
  std::_Exit(raised == message && attach_raised ? 0 : 1);
}

// A hand-made context has no I/O context, so the probe takes the size from the url on the file
// system. A plain path and a "file:" url both give the 4321 bytes written; a directory or no url
// gives 0, not -1.
TEST_F(ProbeRecords, SizeComesFromTheFileSystemWhenTheContainerHasNone) {
  const std::string path = test::WriteTestFile("sized.bin", std::string(4321, 'x'));
  const struct {
    std::string url;
    std::int64_t size;
  } cases[] = {{path, 4321}, {"file:" + path, 4321}, {test::TempDir(), 0}, {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    HandMadeContext made;  // no I/O context: the container reports no size
    // av_strdup allocates with the library's allocator, and the context frees its url when
    // HandMadeContext releases it.
    if (!c.url.empty()) made.context->url = av::av_strdup(c.url.c_str());
    TAVProbe probe;
    probe.AttachFormatContext(made.context);
    EXPECT_EQ(probe.FileSize(), c.size);
  }
}

TEST_F(ProbeRecords, MissingLibrariesRaiseTheirText) {
  // The threadsafe style re-runs the test binary for each death test instead of forking the
  // current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::pair<TLibraryIndex, const char*> libraries[] = {
      {liAVCodec, "LibAVCodec not loaded."},
      {liAVFormat, "LibAVFormat not loaded."},
      {liAVUtil, "LibAVUtil not loaded."},
      {liSwScale, "LibSwScale not loaded."},
  };
  for (const auto& [library, message] : libraries) {
    // The pattern escapes the brackets printed around the raised text.
    EXPECT_EXIT(ExpectMissingLibraryRaises(library, message), ::testing::ExitedWithCode(0),
                std::string("raised \\[") + message + "\\] twice");
  }
}

}  // namespace
}  // namespace kestrel
