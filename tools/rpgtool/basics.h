// What every part of rpgtool shares: bytes, one file of the sources, the
// failure that names a file, the colours a person sees, and the small text
// pieces of the forms.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/colour.h"
#include "rt/gamefilenames.h"

namespace rpgtool {

using Bytes = std::vector<uint8_t>;

// One file of the sources: the name suffix added to the game file's name
// (".png", ".gpl", ".txt", ".info", "" or ".raw" for the file as it is).
struct SourcePart {
  std::string suffix;
  Bytes bytes;
};

// Why a file could not be read or made; message names the file. status is
// the exit status: 1, or 2 for a command line that names files no run may
// be given (an output over its input).
struct Failure {
  std::string message;
  int status = 1;
};
[[noreturn]] void fail(const std::string& file, const std::string& why);

// 256 colours of 8-bit components, as a person sees them.
using Colours = std::array<std::array<uint8_t, 3>, 256>;

// A palette file's component as the game shows it: one above 63 counts as
// 63, as the game's palette loading takes it.
inline uint8_t shownComponent(uint8_t v) { return eightBitComponent(v > 63 ? 63 : v); }

// ASCII letters only: game names fold no other case.
std::string lower(std::string s);
bool endsWith(const std::string& s, const std::string& tail);
// A game file's name in a tree of files (tree.h): '/' between folders, in
// lower case, as the forms are chosen by.
std::string treeName(const char* dosName);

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
