// Encoding on a thread of its own: the outputs stay those of a conversion that encodes in
// its own thread, the queue holds back a sender that runs ahead, failures come through.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/encode_stage.h"
#include "engine/ffmpeg_exception.h"
#include "medialib/av.h"
#include "medialib/library_loader.h"
#include "tests/engine/convert_support.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

class Pipeline : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadLibs(kEngineLibs)) << LastError(); }
  void TearDown() override { unsetenv("KESTREL_PIPELINE"); }

  // 3 s of moving 320x240 25 fps picture and 48 kHz stereo tone.
  static std::string Source() {
    return test::MakeFixture("pipeline_source.mp4",
                             "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 "
                             "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 "
                             "-ac 2 -c:v libx264 -preset veryfast -c:a aac");
  }
};

// Every packet of every stream (timestamps, size, checksum) in file order.
std::string PacketChecksums(const std::string& path) {
  std::string out;
  test::RunCommand(
      "ffmpeg -nostdin -v error -i " + test::ShellQuote(path) + " -map 0 -c copy -f framemd5 -",
      &out);
  return out;
}

struct TPipelineCase {
  const char* name;
  const char* file;
  test::TOptionList options;
};

TEST_F(Pipeline, OutputsAreThoseOfEncodingInTheConversionThread) {
  const std::vector<TPipelineCase> cases = {
      {"MPEG-4 and AAC in MP4",
       "p.mp4",
       {{"threads", "1"}, {"vcodec", "mpeg4"}, {"acodec", "aac"}, {"s", "176x144"}}},
      {"DVD", "p.vob", {{"threads", "1"}, {"target", "pal-dvd"}}},
      {"MPEG-4 with B-frames and MP3 in AVI",
       "p.avi",
       {{"threads", "1"}, {"vcodec", "mpeg4"}, {"bf", "2"}, {"acodec", "libmp3lame"}, {"r", "30"}}},
  };
  for (const TPipelineCase& c : cases) {
    std::vector<std::string> sums;
    for (const char* setting : {"off", "on"}) {
      setenv("KESTREL_PIPELINE", setting, 1);
      const std::string output = test::TempDir() + "/" + setting + "_" + c.file;
      ASSERT_EQ(test::ConvertFile(Source(), output, c.options), "") << c.name << " " << setting;
      sums.push_back(PacketChecksums(output));
    }
    ASSERT_FALSE(sums[0].empty()) << c.name;
    EXPECT_EQ(sums[0], sums[1]) << c.name;
  }
}

// An opened MPEG-4 encoder of 64x48 pictures, freed with the test.
struct TSmallEncoder {
  AVCodecContext* context = nullptr;
  TSmallEncoder() {
    context = av::avcodec_alloc_context3(av::avcodec_find_encoder(AV_CODEC_ID_MPEG4));
    context->width = 64;
    context->height = 48;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, 25};
    context->thread_count = 1;
  }
  bool Open() { return av::avcodec_open2(context, context->codec, nullptr) >= 0; }
  ~TSmallEncoder() { av::avcodec_free_context(&context); }
};

AVFrame* GreyPicture(int64_t pts) {
  AVFrame* frame = av::av_frame_alloc();
  frame->width = 64;
  frame->height = 48;
  frame->format = AV_PIX_FMT_YUV420P;
  av::av_frame_get_buffer(frame, 0);
  for (int plane = 0; plane < 3; ++plane)
    for (int y = 0; y < (plane ? 24 : 48); ++y)
      std::fill_n(frame->data[plane] + y * frame->linesize[plane], plane ? 32 : 64,
                  static_cast<uint8_t>(pts * 8 + plane * 40));
  frame->pts = pts;
  return frame;
}

// While the encoder is held (a paused task), the sender gets only a few pictures ahead;
// once let go, every picture comes out, in order, and then the end.
TEST_F(Pipeline, StageHoldsBackTheSenderAndKeepsTheOrder) {
  TSmallEncoder encoder;
  ASSERT_TRUE(encoder.Open());
  std::mutex mutex;
  std::condition_variable released;
  bool held = true;
  TEncodeStage stage(
      encoder.context,
      [&] {
        std::unique_lock<std::mutex> lock(mutex);
        released.wait(lock, [&] { return !held; });
      },
      false, "Video encoding failed");
  constexpr int kPictures = 12;
  std::atomic<int> sent{0};
  std::thread sender([&] {
    for (int i = 0; i < kPictures; ++i) {
      AVFrame* frame = GreyPicture(i);
      stage.Send(frame);
      av::av_frame_free(&frame);
      ++sent;
    }
    stage.Send(nullptr);
  });
  // The queue, plus the picture the held encoder has taken.
  const int ahead = static_cast<int>(kEncodeQueueDepth) + 1;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (sent.load() < ahead && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sent.load(), ahead);
  {
    std::lock_guard<std::mutex> lock(mutex);
    held = false;
  }
  released.notify_all();
  std::vector<int64_t> pts;
  AVPacket* packet = av::av_packet_alloc();
  std::string stats;
  while (stage.Take(packet, &stats, true)) {
    pts.push_back(packet->pts);
    av::av_packet_unref(packet);
  }
  av::av_packet_free(&packet);
  sender.join();
  ASSERT_EQ(pts.size(), static_cast<size_t>(kPictures));
  for (int i = 0; i < kPictures; ++i) EXPECT_EQ(pts[i], i);
}

// An encoder that refuses a picture ends the stage: the next call raises the same text a
// conversion encoding in its own thread raises.
TEST_F(Pipeline, EncoderFailureReachesTheSender) {
  TSmallEncoder encoder;  // never opened: it refuses every picture
  TEncodeStage stage(encoder.context, nullptr, false, "Video encoding failed");
  AVFrame* frame = GreyPicture(0);
  std::string text;
  try {
    for (int i = 0; i < 10; ++i) stage.Send(frame);
    AVPacket* packet = av::av_packet_alloc();
    std::string stats;
    stage.Take(packet, &stats, true);
    av::av_packet_free(&packet);
  } catch (const FFmpegException& e) {
    text = e.what();
  }
  av::av_frame_free(&frame);
  EXPECT_EQ(text, "Video encoding failed");
}

}  // namespace
}  // namespace kestrel
