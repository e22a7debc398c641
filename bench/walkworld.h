// The walking benchmarks' world, native and on the page: every cell
// walkable, drawn over the base tile, never a battle; tiles with holes; no
// links; and the program placed in it. Header-only, so that the page's build
// takes it without a library of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/console.h"
#include "os/files/gamefiles.h"
#include "pc/machine.h"
#include "rt/state.h"

namespace walkworld {

// An image file: the 7-byte header and the data, padded with spaces.
inline void writeImage(const std::filesystem::path& p, const std::vector<uint8_t>& data,
                       std::size_t padTo = 0) {
  std::filesystem::create_directories(p.parent_path());
  std::vector<uint8_t> out(std::max(7 + data.size(), padTo), ' ');
  const uint8_t head[7] = {0xFD, 0x00, 0xA0, 0x00, 0x00, static_cast<uint8_t>(data.size() & 0xFF),
                           static_cast<uint8_t>(data.size() >> 8)};
  std::copy(head, head + 7, out.begin());
  std::copy(data.begin(), data.end(), out.begin() + 7);
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                           static_cast<std::streamsize>(out.size()));
}

// The world's map, tiles, palette and an empty link table, into dir.
inline void makeWorld(const std::string& dir) {
  const std::filesystem::path d(dir);
  std::vector<uint8_t> map(8192);
  for (int k = 0; k < 4096; ++k) map[static_cast<std::size_t>(2 * k)] = static_cast<uint8_t>(51 + k % 13);
  writeImage(d / "map/rpg.map", map);
  std::vector<uint8_t> sheet(64 * 264);
  for (int n = 0; n < 64; ++n) {
    uint8_t* s = sheet.data() + 264 * n;
    s[0] = 128;
    s[2] = 16;
    for (int k = 0; k < 256; ++k) s[4 + k] = ((k + n) % 5 == 0) ? 0 : static_cast<uint8_t>(1 + k);
  }
  writeImage(d / "map/rpg.pmp", sheet);
  std::vector<uint8_t> pal(1024);
  for (int k = 0; k < 1024; ++k) pal[static_cast<std::size_t>(k)] = static_cast<uint8_t>(k % 64);
  writeImage(d / "palettes/rpg.pal", pal);
  writeImage(d / "map/rpg.lnk", {}, 7 + 4096 * 12);
}

// The program on m, in the world of dir, at (10, 10) on the map, ready for
// the map loop.
inline void placeInWorld(Machine& m, const std::string& dir) {
  setMachine(&m);
  setGameDirectory(dir);
  resetProgramState();
  m.setGraphicsMode();
  allocateFrameBuffer();
  state.playerX = 10;
  state.playerY = 10;
}

}  // namespace walkworld
