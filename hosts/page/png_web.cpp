// The dumps' PNG writer where there is no libpng: stored blocks.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/png.h"
#include "hosts/page/storedpng.h"

bool writeRgbPng(const std::string& path, int width, int height, const uint8_t* rgb,
                 std::string* error) {
  std::string bytes = storedPng(width, height, rgb);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  errno = 0;
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (ok) return true;
  if (error) *error = std::strerror(errno ? errno : EIO);
  if (f) std::remove(path.c_str());  // no picture cut short
  return false;
}
