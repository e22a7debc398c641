/*
 * Builds the inputs and expected results that tests compare a game's programs against: a small
 * game directory with its battle program, the example picture's pixels and palettes, and lookups
 * in trace text. Pixels hold palette indices, so the indices drawn and the colour entries filled
 * must change together.
 */
#include "tests/pc/pc_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "pc/romfont.h"

void writeBattleGame(const std::string& dir, const std::string& programPath) {
  writeMinimalGame(dir, 10, 10);
  Bytes map(8192);
  for (int k = 0; k < 4096; ++k) map[2 * k] = 31;
  writeFile(dir, "map/rpg.map", imageFile(map));
  std::filesystem::copy_file(programPath, dir + "/fight",
                             std::filesystem::copy_options::overwrite_existing);
}

std::string examplePicture() {
  std::string path = std::string(RPG_PC_PROGRAMS) + "/installed_picture";
  if (!fileExists(path)) ADD_FAILURE() << path << " is missing: ctest builds it first (RpgpcInstall)";
  return path;
}

// The variables are set in the test's own process and stay set, so programs started later inherit
// them.
std::string pythonPicture() {
  setenv("PYTHONPATH", RPG_PYTHON_INSTALLED, 1);
  if (std::string(RPG_SANITIZER_PRELOAD).size()) {
    setenv("LD_PRELOAD", RPG_SANITIZER_PRELOAD, 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  }
  return RPG_PYTHON_EXAMPLE;
}

Bytes examplePixels(bool withText) {
  Bytes p(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // A 40 by 40 box over bands four rows high: row 127 gets 1 + 31 = 32, the last ramp colour.
      bool box = x >= 140 && x < 180 && y >= 80 && y < 120;
      p[y * 320 + x] = box ? 41 : y < 128 ? static_cast<uint8_t>(1 + y / 4) : 40;
    }
  if (withText) {
    const std::string text = "Esc flees, any other key wins";
    for (std::size_t k = 0; k < text.size(); ++k)
      for (int row = 0; row < 8; ++row)
        for (int bit = 0; bit < 8; ++bit)
          if (romFont8x8[static_cast<unsigned char>(text[k]) * 8 + row] & (0x80 >> bit))
            p[(160 + row) * 320 + 44 + 8 * static_cast<int>(k) + bit] = 42;
  }
  return p;
}

namespace {
// Entry 42, the text's colour, stays black here; only exampleGameFade sets it.
Bytes examplePalette() {
  Bytes full(768);
  for (int i = 1; i <= 32; ++i) {
    full[i * 3] = static_cast<uint8_t>(i / 2);
    full[i * 3 + 1] = static_cast<uint8_t>(i / 2 + 8);
    full[i * 3 + 2] = static_cast<uint8_t>(31 + i);
  }
  full[40 * 3 + 1] = 40;
  full[41 * 3] = 63;
  return full;
}
}  // namespace

Bytes exampleColours(int step) {
  Bytes full = examplePalette();
  // Scales in proportion, rounding down: at step 32, 63 becomes 31; step 64 gives the full
  // palette.
  for (auto& v : full) v = static_cast<uint8_t>(v * step / 64);
  return full;
}

Bytes exampleGameFade(int step) {
  Bytes full = examplePalette();
  full[42 * 3] = full[42 * 3 + 1] = full[42 * 3 + 2] = 63;
  // Caps instead of scaling: at step 20, 63 becomes 20 but 8 stays 8.
  for (auto& v : full) v = static_cast<uint8_t>(std::min(static_cast<int>(v), step));
  return full;
}

namespace {
template <typename F>
void eachEvent(const std::string& trace, F f) {
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    if (!f(std::stoull(line.substr(0, blank)), line.substr(blank + 1))) return;
  }
}
}  // namespace

uint64_t eventFrame(const std::string& trace, const std::string& event, uint64_t from) {
  uint64_t found = noFrame;
  eachEvent(trace, [&](uint64_t frame, const std::string& e) {
    // The added blank lets "detach" match "detach status 0" but not a longer word.
    if (frame >= from && (e == event || e.rfind(event + " ", 0) == 0)) found = frame;
    return found == noFrame;
  });
  return found;
}

int countEvents(const std::string& trace, const std::string& event) {
  int n = 0;
  eachEvent(trace, [&](uint64_t, const std::string& e) {
    n += e == event || e.rfind(event + " ", 0) == 0;
    return true;
  });
  return n;
}
