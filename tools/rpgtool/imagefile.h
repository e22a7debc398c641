// The game's image files: a 7-byte header (format, segment, offset and the
// data part's length, words little-endian), the data part, and whatever
// follows it.
#pragma once

#include "tools/rpgtool/basics.h"

namespace rpgtool {

constexpr std::size_t largestData = 65535;  // the header's length is a word

// The header, as far as a file has one.
struct ImageFile {
  uint8_t format = 0xFD;
  uint16_t segment = 0xA000, offset = 0, length = 0;
  std::size_t available = 0;  // bytes after the header
  Bytes data;                 // the data part as far as the file holds it
  Bytes after;                // bytes after the data part
};
bool isImageFile(const Bytes& bytes);  // at least a header
ImageFile parseImageFile(const Bytes& bytes);

// The header, with room reserved for the rest bytes that follow it.
Bytes imageHeader(long format, long segment, long offset, long length, std::size_t rest);

}  // namespace rpgtool
