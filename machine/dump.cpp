/*
 * Writes the current picture to two files, a PNG in true colour and the raw colour indexes
 * followed by the colour registers, and reports success only when both were written.
 */
#include <cstdio>

#include "machine/colour.h"
#include "machine/machine.h"
#include "machine/png.h"

namespace {

bool writeBytes(const std::string& path, const uint8_t* a, std::size_t na, const uint8_t* b,
                std::size_t nb) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(a, 1, na, f) == na && std::fwrite(b, 1, nb, f) == nb;
  // fclose comes first, so the file is closed even after a failed write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

bool Machine::dumpScreen(const std::string& name) {
  trace("dump", traceQuote(name));
  std::vector<uint8_t> rgb(pageBytes * 3);
  for (int i = 0; i < pageBytes; ++i)
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = eightBitComponent(dac_[screen_[i] * 3 + c]);
  bool png = writeRgbPng(name + ".png", screenWidth, screenHeight, rgb.data());
  bool raw = writeBytes(name + ".screen", screen_, pageBytes, dac_.data(), dac_.size());
  return png && raw;
}
