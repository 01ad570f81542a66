// A failed job is told in one sentence: what is wrong with the source when the engine
// found the source at fault, else the part that failed and the libraries' reason, repeats
// collapsed; a muxer that refused packets fails a run that otherwise ended well.
#include "engine/failure_notes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "engine/ffmpeg_core.h"
#include "medialib/av.h"
#include "medialib/library_loader.h"
#include "medialib/text_utils.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

using Part = TLibraryPart;

struct TSummaryCase {
  const char* name;
  std::vector<TLibraryError> logged;
  std::string error;
  std::string expected;
  TSourceFailure source = TSourceFailure::kNone;
};

TEST(FailureNotes, OneSentenceNamesThePartAndTheLibrariesReason) {
  ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError();
  const std::string full = ErrorText(AVERROR(ENOSPC));
  const std::vector<TSummaryCase> cases = {
      {"RefusedPacketsCollapsed",
       {{Part::kMuxer, "mp4", "non monotonically increasing dts to muxer in stream 0: 13 >= 12"},
        {Part::kDecoder, "h264", "no frame!"},
        {Part::kMuxer, "mp4", "non monotonically increasing dts to muxer in stream 0: 40 >= 9"},
        {Part::kMuxer, "mp4", "non monotonically increasing dts to muxer in stream 0: 77 >= 7"}},
       "av_interleaved_write_frame(): Invalid data found when processing input",
       "The muxer refused a packet (mp4): non monotonically increasing dts to muxer in stream 0: "
       "13 >= 12 (and 2 more like it)"},
      {"FullDiskIsWriting",
       {},
       "av_interleaved_write_frame(): " + full,
       "Writing the output failed: " + full},
      {"UndecodableVideo",
       {{Part::kDemuxer, "matroska,webm", "Invalid EBML number"},
        {Part::kDecoder, "vp9", "Invalid sync code"},
        {Part::kDecoder, "vp9", "Invalid sync code"}},
       "Output file #0 is empty, nothing was encoded",
       "is damaged: nothing in it could be decoded (vp9: Invalid sync code, and 1 more like it)",
       TSourceFailure::kNothingDecodable},
      {"UndecodableWithTheDemuxersWordOnly",
       {{Part::kDemuxer, "matroska,webm", "Error parsing frame sizes."}},
       "Output file #0 is empty, nothing was encoded",
       "is damaged: nothing in it could be decoded (Error parsing frame sizes.)",
       TSourceFailure::kNothingDecodable},
      {"NoSoundForAnAudioOutput",
       {{Part::kMuxer, "mp3", "Invalid audio stream. Exactly one MP3 audio stream is required."}},
       "Output file #0 does not contain any stream",
       "has no sound to convert to an audio profile",
       TSourceFailure::kNoSound},
      {"EmptyWithoutAWordStaysAsItIs",
       {},
       "Output file #0 is empty, nothing was encoded",
       "Output file #0 is empty, nothing was encoded"},
      {"EncoderSettings",
       {{Part::kEncoder, "libx264", "width not divisible by 2 (161x120)"}},
       "Error while opening encoder for output stream #0.0 (video) - maybe incorrect parameters",
       "The encoder refused its settings (libx264): width not divisible by 2 (161x120)"},
      {"OtherTextsStayAsTheyAre",
       {},
       "Specified program id not found",
       "Specified program id not found"},
  };
  for (const TSummaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFailureNotes notes;
    for (const TLibraryError& error : c.logged) notes.Add(error);
    EXPECT_EQ(notes.Summary(c.error, c.source), c.expected);
  }
  TFailureNotes quiet;
  quiet.Add({Part::kDecoder, "h264", "no frame!"});
  EXPECT_EQ(quiet.LostData(), "");
}

// A muxer that logs an error while the run goes on has refused data (the DV muxer drops a
// picture without sound, for one): the run still reaches its end, but the job is not
// reported as converted. The message is logged here from the worker, as a muxer's own.
TEST(FailureNotes, AMuxerErrorDuringTheRunFailsTheJob) {
  ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError();
  const std::string source = test::MakeFixture(
      "notes_clip.avi", "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v mpeg4");
  AVFormatContext* muxer = nullptr;
  ASSERT_GE(av::avformat_alloc_output_context2(&muxer, nullptr, "dv", nullptr), 0);
  TCustomFFmpeg engine;
  engine.Reset();
  engine.SetVerbose(-1);
  ASSERT_TRUE(engine.OpenInputFile(source)) << engine.LastErrMsg();
  engine.SetOption("vcodec", "mpeg4");
  const std::string out = test::TempDir() + "/muxer_error.avi";
  ASSERT_EQ(engine.OpenOutputFile(out, false), 1) << engine.LastErrMsg();
  engine.SetHookCallback([muxer](TCustomFFmpeg&, THookInfo& info) {
    if (info.FrameNumber == 3) av::av_log(muxer, AV_LOG_ERROR, "Can't process DV frame #2.\n");
    info.Update = false;
  });
  std::optional<TTerminateInfo> end;
  engine.SetTerminateCallback([&end](TCustomFFmpeg&, const TTerminateInfo& info) { end = info; });
  ASSERT_TRUE(engine.Start(false));
  av::avformat_free_context(muxer);
  ASSERT_TRUE(end.has_value());
  EXPECT_FALSE(end->Finished);
  EXPECT_TRUE(end->Exception);
  EXPECT_EQ(end->Summary, "The muxer (dv) refused data: Can't process DV frame #2.");
}

}  // namespace
}  // namespace kestrel
