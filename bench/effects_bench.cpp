// Megapixels per second of the renderer's per-pixel passes on one thread.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "effects/color_adjust.h"
#include "effects/image_mark.h"

namespace {

using kestrel::TBgrFrame;

// The fixed seed gives the same bytes in every run, so figures can be compared across runs.
struct Picture {
  Picture(int width, int height) : w(width), h(height), bytes(3 * width * height) {
    std::mt19937 rng(42);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  }
  // The stride is 3 * w, so rows are tightly packed three-byte pixels.
  TBgrFrame Frame() { return {bytes.data(), w, h, 3 * w}; }
  int w, h;
  std::vector<std::uint8_t> bytes;
};

void CountPixels(benchmark::State& state, const Picture& p) {
  // As a rate, the counter is divided by elapsed time. A 1920 x 1080 frame adds about 2.07
  // megapixels per iteration.
  state.counters["Mpx/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * p.w * p.h / 1e6, benchmark::Counter::kIsRate);
}

void BM_ColorAdjust(benchmark::State& state) {
  Picture p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    kestrel::ApplyColorAdjust(p.Frame(), 300, 20, 300);
    // This makes the written frame count as observed, so the pass cannot be optimised away.
    benchmark::ClobberMemory();
  }
  CountPixels(state, p);
}

// Brightness alone (saturation 255): the pass of a job that only brightens.
void BM_Brightness(benchmark::State& state) {
  Picture p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    kestrel::ApplyColorAdjust(p.Frame(), 270, 0, 255);
    benchmark::ClobberMemory();
  }
  CountPixels(state, p);
}

void BM_Exposure(benchmark::State& state) {
  Picture p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    kestrel::ApplyExposure(p.Frame(), 100.0f);
    benchmark::ClobberMemory();
  }
  CountPixels(state, p);
}

// A mark as large as the frame: every pixel is blended. Argument 2 is the style.
void BM_BlendImage(benchmark::State& state) {
  Picture p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  // The mark uses the same seed and size as the frame, so both start with identical bytes.
  Picture mark(p.w, p.h);
  const int style = static_cast<int>(state.range(2));
  for (auto _ : state) {
    kestrel::BlendImageMark(p.Frame(), mark.Frame(), 0, 0, 168, style);
    benchmark::ClobberMemory();
  }
  CountPixels(state, p);
}

// Each benchmark runs at 640 x 480 and 1920 x 1080, given as range(0) and range(1).
BENCHMARK(BM_ColorAdjust)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_Brightness)->Args({640, 480})->Args({1920, 1080});
BENCHMARK(BM_Exposure)->Args({640, 480})->Args({1920, 1080});
// The third argument, range(2), sets the blend style, and each style runs at both sizes.
BENCHMARK(BM_BlendImage)
    ->Args({640, 480, 1})
    ->Args({1920, 1080, 1})
    ->Args({640, 480, 2})
    ->Args({1920, 1080, 2});

}  // namespace

BENCHMARK_MAIN();
