/*
 * Builds the PNG in memory, front to back: signature, IHDR, one IDAT and an empty IEND, each chunk
 * closed by its own CRC. The rows are first gathered into one string, because the Adler-32 runs
 * over all of them while the blocks cut them at any byte.
 */
#include "hosts/page/storedpng.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

uint32_t crc32(const std::string& bytes, std::size_t from) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = from; i < bytes.size(); ++i)
    c = table[(c ^ static_cast<uint8_t>(bytes[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void bigEndian(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void chunk(std::string& out, const char* type, const std::string& data) {
  bigEndian(out, static_cast<uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so it starts after the four length
  // bytes.
  std::size_t start = out.size();
  out.append(type, 4);
  out.append(data);
  bigEndian(out, crc32(out, start));
}

}  // namespace

std::string storedPng(int width, int height, const uint8_t* rgb) {
  std::string header;
  bigEndian(header, static_cast<uint32_t>(width));
  bigEndian(header, static_cast<uint32_t>(height));
  // The length is given because the literal's zero bytes would otherwise end the string after two.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace

  // The rows, each after its filter byte 0 (none).
  std::string raw;
  std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');
    raw.append(reinterpret_cast<const char*>(rgb) + y * rowBytes, rowBytes);
  }

  // A zlib stream of stored blocks of at most 65535 bytes, then Adler-32.
  std::string z = "\x78\x01";
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  std::size_t at = 0;
  // The body runs at least once, so empty data still gets its final block. 70000 bytes give 65535
  // with flag 0, then 4465 with flag 1.
  do {
    std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    bool last = at + n == raw.size();
    z.push_back(last ? '\x01' : '\x00');
    z.push_back(static_cast<char>(n & 0xFF));
    z.push_back(static_cast<char>(n >> 8));
    // The length again with its bits inverted, as the format requires: 65535 goes out as FF FF 00
    // 00.
    z.push_back(static_cast<char>(~n & 0xFF));
    z.push_back(static_cast<char>((~n >> 8) & 0xFF));
    z.append(raw, at, n);
    at += n;
  } while (at < raw.size());
  bigEndian(z, (b << 16) | a);

  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", {});
  return png;
}
