// The window's picture scaled to the window, the bulk of a frame presented:
// walking presents 35 frames a second, so at the default size (960 x 720)
// a scale is meant to stay under 1.5 ms, 5% of a core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "hosts/window/picture.h"

namespace {

void scalePicture(benchmark::State& st, int w, int h, PixelMode mode) {
  std::vector<uint32_t> src(64000);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  std::vector<uint32_t> dst(static_cast<std::size_t>(w) * h);
  PictureScaler scaler;
  for (auto _ : st) {
    scaler.scale(src.data(), dst.data(), w, w, h, true, mode);
    benchmark::DoNotOptimize(dst.data());
  }
}

BENCHMARK_CAPTURE(scalePicture, sharp960x720, 960, 720, PixelMode::sharp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scalePicture, nearest960x720, 960, 720, PixelMode::nearest)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scalePicture, sharp1920x1080, 1920, 1080, PixelMode::sharp)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scalePicture, integer1920x1080, 1920, 1080, PixelMode::integer)->Unit(benchmark::kMicrosecond);

}  // namespace
