#include "pc/dump.h"

#include <cstdio>
#include <vector>

#include "pc/colour.h"
#include "os/png.h"

namespace {

bool writeBytes(const std::string& path, const uint8_t* a, std::size_t na, const uint8_t* b,
                std::size_t nb) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(a, 1, na, f) == na && std::fwrite(b, 1, nb, f) == nb;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool writeScreenDump(const std::string& name, const uint8_t* screen,
                     const std::array<uint8_t, 768>& dac) {
  std::vector<uint8_t> rgb(dumpPixels * 3);
  for (int i = 0; i < dumpPixels; ++i)
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = eightBitComponent(dac[screen[i] * 3 + c]);
  bool png = writeRgbPng(name + ".png", dumpWidth, dumpHeight, rgb.data());
  bool raw = writeBytes(name + ".screen", screen, dumpPixels, dac.data(), dac.size());
  return png && raw;
}
