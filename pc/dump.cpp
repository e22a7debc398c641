/*
 * Saves the screen as a picture and as raw bytes. Each index is looked up in the registers and
 * widened to 8 bits for the picture, which is written first. If the raw file then fails, the
 * picture is removed as well.
 */
#include "pc/dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/colour.h"
#include "os/png.h"

namespace {

// The file whole, or none of it (a file cut short would read as a dump).
bool writeBytes(const std::string& path, const uint8_t* a, std::size_t na, const uint8_t* b,
                std::size_t nb, std::string& why) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    why = std::strerror(errno);
    return false;
  }
  // Cleared so that a short write which sets no errno is reported as EIO below, not with a stale
  // reason.
  errno = 0;
  bool ok = std::fwrite(a, 1, na, f) == na && std::fwrite(b, 1, nb, f) == nb && std::fflush(f) == 0;
  int err = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) return true;
  why = std::strerror(err ? err : EIO);
  std::remove(path.c_str());
  return false;
}

}  // namespace

bool writeScreenDump(const std::string& name, const uint8_t* screen,
                     const std::array<uint8_t, 768>& dac, std::string* why) {
  std::vector<uint8_t> rgb(dumpPixels * 3);
  // Index 2 reads dac[6] to dac[8]; a component of 32 there becomes 130.
  for (int i = 0; i < dumpPixels; ++i)
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = eightBitComponent(dac[screen[i] * 3 + c]);
  std::string reason;
  if (!writeRgbPng(name + ".png", dumpWidth, dumpHeight, rgb.data(), &reason)) {
    if (why) *why = name + ".png: " + reason;
    return false;
  }
  if (!writeBytes(name + ".screen", screen, dumpPixels, dac.data(), dac.size(), reason)) {
    std::remove((name + ".png").c_str());
    if (why) *why = name + ".screen: " + reason;
    return false;
  }
  return true;
}
