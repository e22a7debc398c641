// The dumps' PNG writer where there is no libpng: stored blocks.
#include <cstdio>

#include "os/png.h"
#include "hosts/page/storedpng.h"

bool writeRgbPng(const std::string& path, int width, int height, const uint8_t* rgb,
                 std::string* error) {
  std::string bytes = storedPng(width, height, rgb);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok && error) *error = "cannot write the file";
  return ok;
}
