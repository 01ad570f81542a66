// Pictures keep their shape through a conversion, whatever the pixels and the turn of the
// source and the zoom mode: a circle drawn round as shown comes out round, the bars are
// where the zoom puts them, and disc frames are 16:9 or 4:3 by the source's shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cli/cli_support.h"
#include "tests/support/fixtures.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// A grey picture with a white disc of a quarter of its height in radius, round as shown
// for pixels of shape `sar` ("64/45"; "0" says nothing, so they are square), turned by
// `rotate` degrees in its container.
std::string CircleSource(const std::string& name, int width, int height, const std::string& sar,
                         const std::string& codec_args, int rotate = 0) {
  const std::string shape = sar == "0" ? "1" : sar;
  const std::string stored =
      test::MakeFixture(name + (rotate ? ".stored.mp4" : ""),
                        "-f lavfi -i color=c=0x808080:size=" + std::to_string(width) + "x" +
                            std::to_string(height) + ":rate=25:duration=1 -vf \"setsar=" + sar +
                            ",format=yuv420p,geq=lum='if(lt(hypot((X-W/2)*" + shape +
                            ",Y-H/2),H/4),235,128)':cb=128:cr=128\" " + codec_args);
  if (!rotate) return stored;
  return test::MakeFixture(name, "-i " + test::ShellQuote(stored) +
                                     " -c copy -metadata:s:v:0 rotate=" + std::to_string(rotate));
}

struct Rect {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

struct Frame {
  int width = 0, height = 0;
  double sar = 1;
  std::vector<unsigned char> luma;

  // The smallest rectangle of pixels above `level` (or at or below it, with `below`).
  Rect Bounds(int level, bool below = false) const {
    Rect r{width, height, -1, -1};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int v = luma[static_cast<size_t>(y) * width + x];
        if (below ? v > level : v <= level) continue;
        r.left = std::min(r.left, x);
        r.right = std::max(r.right, x);
        r.top = std::min(r.top, y);
        r.bottom = std::max(r.bottom, y);
      }
    return r;
  }
};

double Number(const std::map<std::string, std::string>& probe, const std::string& key) {
  const auto it = probe.find(key);
  return it == probe.end() ? -1 : std::atof(it->second.c_str());
}

double Ratio(const std::map<std::string, std::string>& probe, const std::string& key) {
  const auto it = probe.find(key);
  if (it == probe.end()) return 0;
  const size_t colon = it->second.find(':');
  if (colon == std::string::npos) return 0;
  const double den = std::atof(it->second.c_str() + colon + 1);
  return den > 0 ? std::atof(it->second.c_str()) / den : 0;
}

// The middle frame of the only file in `folder`, with its pixel shape.
Frame MiddleFrame(const std::string& folder) {
  Frame frame;
  std::string file;
  for (const auto& entry : fs::directory_iterator(folder)) file = entry.path().string();
  if (file.empty()) return frame;
  const auto probe = test::Ffprobe(file);
  std::string video = "streams.stream.0.";  // a DVD's navigation stream may come first
  for (int i = 0; i < 4; ++i) {
    const std::string key = "streams.stream." + std::to_string(i) + ".";
    const auto type = probe.find(key + "codec_type");
    if (type != probe.end() && type->second == "video") {
      video = key;
      break;
    }
  }
  frame.width = static_cast<int>(Number(probe, video + "width"));
  frame.height = static_cast<int>(Number(probe, video + "height"));
  const double sar = Ratio(probe, video + "sample_aspect_ratio");
  frame.sar = sar > 0 ? sar : 1;
  const std::string raw = folder + ".gray";
  test::RunCommand("ffmpeg -nostdin -v error -y -ss 0.5 -i " + test::ShellQuote(file) +
                   " -frames:v 1 -f rawvideo -pix_fmt gray " + test::ShellQuote(raw));
  std::ifstream in(raw, std::ios::binary);
  frame.luma.assign(std::istreambuf_iterator<char>(in), {});
  if (frame.luma.size() != static_cast<size_t>(frame.width) * frame.height) frame.luma.clear();
  return frame;
}

struct ShapeCase {
  const char* name;
  int width, height;
  const char* sar;
  int rotate;
  const char* profile;
  const char* zoom;
  int picture_width, picture_height;  // of the picture in the frame, bars left out
  double frame_aspect;                // the frame as shown
};

// A circle's bounding box as shown is square; the grey picture around it fills exactly
// the part of the frame the zoom gives it.
TEST(PictureShape, CirclesStayRoundAndBarsAreWhereTheZoomPutsThem) {
  const ShapeCase cases[] = {
      // A phone's sideways clip with no pixel shape; H.264 MP4 640x480.
      {"turned_unknown_pixels", 640, 360, "0", 90, "2603", "lbox", 270, 480, 4.0 / 3},
      {"turned_back_unknown_pixels", 640, 360, "0", 270, "2603", "lbox", 270, 480, 4.0 / 3},
      // A 16:9 PAL frame with wide pixels.
      {"anamorphic_lbox", 720, 576, "64/45", 0, "2603", "lbox", 640, 360, 4.0 / 3},
      {"anamorphic_pan", 720, 576, "64/45", 0, "2603", "pan", 640, 480, 4.0 / 3},
      {"anamorphic_center", 720, 576, "64/45", 0, "2603", "center", 640, 480, 4.0 / 3},
      {"small_center", 320, 180, "1", 0, "2603", "center", 320, 180, 4.0 / 3},
      // Into a PAL DVD: 16:9 for a wide source, with no bars; 4:3 for a narrow one.
      {"anamorphic_to_dvd", 720, 576, "64/45", 0, "2201", "lbox", 720, 576, 16.0 / 9},
      {"square_43_to_dvd", 640, 480, "1", 0, "2201", "lbox", 720, 576, 4.0 / 3},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string codec = std::string(c.profile) == "2201" ? "-c:v mpeg2video -q:v 2 -f mpegts"
                                                               : "-c:v libx264 -preset ultrafast";
    const std::string source = CircleSource(
        std::string("shape_") + c.name + (std::string(c.profile) == "2201" ? ".ts" : ".mp4"),
        c.width, c.height, c.sar, codec, c.rotate);
    ASSERT_FALSE(source.empty());
    const std::string out = test::OutDir(c.name);
    const test::CliRun run =
        test::Cli("convert --profile " + std::string(c.profile) + " --zoom " + c.zoom +
                  " --output-dir " + test::Q(out) + " " + test::Q(source));
    ASSERT_EQ(run.status, 0) << run.err;
    const Frame frame = MiddleFrame(out);
    ASSERT_FALSE(frame.luma.empty());
    EXPECT_NEAR(frame.sar * frame.width / frame.height, c.frame_aspect, 0.01);

    const Rect picture = frame.Bounds(64);  // grey and white, not the black bars
    EXPECT_NEAR(picture.Width(), c.picture_width, 4);
    EXPECT_NEAR(picture.Height(), c.picture_height, 4);
    EXPECT_NEAR(picture.left, (frame.width - c.picture_width) / 2, 4);
    EXPECT_NEAR(picture.top, (frame.height - c.picture_height) / 2, 4);

    const Rect circle = frame.Bounds(200);
    ASSERT_GT(circle.Height(), 10);
    EXPECT_NEAR(circle.Width() * frame.sar / circle.Height(), 1.0, 0.04)
        << circle.Width() << "x" << circle.Height() << " at pixel shape " << frame.sar;
  }
}

}  // namespace
}  // namespace kestrel
