/*
 * Splits an image file into header fields, data part and trailing bytes, and writes such a header
 * again. Parsing accepts any bytes and leaves it to the caller to compare length with available.
 */
#include "tools/rpgtool/imagefile.h"

#include <algorithm>

namespace rpgtool {

bool isImageFile(const Bytes& bytes) { return bytes.size() >= imageHeaderBytes; }

ImageFile parseImageFile(const Bytes& b) {
  ImageFile im;
  // Too short for a header: the caller gets the default fields and no data.
  if (b.size() < imageHeaderBytes) return im;
  im.format = b[0];
  im.segment = static_cast<uint16_t>(b[1] | (b[2] << 8));
  im.offset = static_cast<uint16_t>(b[3] | (b[4] << 8));
  im.length = static_cast<uint16_t>(b[5] | (b[6] << 8));
  im.available = b.size() - imageHeaderBytes;
  // A header length of 100 with 60 bytes present gives 60 data bytes and nothing after; with 130
  // present, 30 go to after.
  std::size_t take = std::min<std::size_t>(im.length, im.available);
  auto start = b.begin() + imageHeaderBytes;
  im.data.assign(start, start + static_cast<std::ptrdiff_t>(take));
  im.after.assign(start + static_cast<std::ptrdiff_t>(take), b.end());
  return im;
}

Bytes imageHeader(long format, long segment, long offset, long length, std::size_t rest) {
  Bytes out;
  out.reserve(imageHeaderBytes + rest);
  out.push_back(static_cast<uint8_t>(format));
  for (long w : {segment, offset, length}) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
  }
  return out;
}

}  // namespace rpgtool
