// What the fuzz targets that go through files share: a folder of the run's
// own, removed at the end, and the input written as a file in it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

inline char folderName[] = "/tmp/rpgfuzz.XXXXXX";

inline std::string folder() {
  static bool made = [] {
    if (!mkdtemp(folderName)) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folderName, ec);
    });
    return true;
  }();
  (void)made;
  return folderName;
}

// The bytes as the file name of the run's folder.
inline void put(const std::string& name, const uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen((folder() + "/" + name).c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace fuzzing
