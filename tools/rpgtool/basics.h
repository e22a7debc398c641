// What every part of rpgtool shares: bytes, the failure that names a file,
// the colours a person sees, and the small text pieces of the forms.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rpgtool {

using Bytes = std::vector<uint8_t>;

// Why a file could not be read or made; message names the file.
struct Failure {
  std::string message;
};
[[noreturn]] void fail(const std::string& file, const std::string& why);

// 256 colours of 8-bit components, as a person sees them.
using Colours = std::array<std::array<uint8_t, 3>, 256>;

// A 6-bit component as 8 bits, by bit replication; the DAC keeps 6 bits.
inline uint8_t eightBit(uint8_t v) {
  v &= 63;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// ASCII letters only: game names fold no other case.
std::string lower(std::string s);
bool endsWith(const std::string& s, const std::string& tail);

std::string text(const Bytes& b);
Bytes bytesOf(const std::string& s);
std::string hex(const uint8_t* b, std::size_t n);  // two lower-case digits a byte
std::string hexWord(uint16_t v);                   // "0x1234"

// The lines of a text form, without their line ends (LF or CR LF).
std::vector<std::string> linesOf(const Bytes& form);
bool blankOrComment(const std::string& line);  // '#' starts a comment
// The words of a line, blanks and tabs between.
std::vector<std::string> wordsOf(const std::string& line);

}  // namespace rpgtool
