// The game's data files and the forms people edit them in: each game file
// becomes one editable file (a PNG, a GIMP palette, a text grid or list, or
// the file as it is) plus, when needed, an ".info" text of what that form
// cannot show. Everything works on bytes in memory, so that the readers can
// be fuzzed without files.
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

// What a game file is, from its name and contents.
enum class Kind { asItIs, picture, palette, cellGrid, tileSheet, linkTable };

// name: the path below the game directory with '/' (letter case as on disk).
Kind kindOfGameFile(const std::string& name, const Bytes& bytes, bool executable);

// The colours a game's palette file shows: its entries through the DAC,
// black where the file has none. Any bytes give some colours.
Colours shownColours(const Bytes& paletteFile);

// One file of the sources: the name suffix added to the game file's name
// (".png", ".gpl", ".txt", ".info", "" or ".raw" for the file as it is).
struct SourcePart {
  std::string suffix;
  Bytes bytes;
};

// A game file to its sources. Never fails: every byte finds a place.
std::vector<SourcePart> unpackFile(Kind kind, const std::string& name, const Bytes& file,
                                   const Colours& colours);

// The editable form (and its ".info", or nullptr) back to the game file.
// formName and infoName are used in messages. Refuses what does not parse.
Bytes packFile(Kind kind, const std::string& name, const std::string& formName,
               const Bytes& form, const std::string& infoName, const Bytes* info,
               const Colours& colours);

// The source suffix of a kind of file, and the kind of a source suffix for
// a game file name (Kind::asItIs with ok false when the pair is not one).
std::string formSuffix(Kind kind);
Kind kindOfSource(const std::string& gameName, const std::string& suffix, bool& ok);

// Does a plain file of this name need ".raw" to keep it from being read as
// a converted form?
bool needsRawSuffix(const std::string& name);

// ---- pieces shared with the world picture and the check

// The 7-byte header, as far as a file has one.
struct ImageFile {
  uint8_t format = 0xFD;
  uint16_t segment = 0xA000, offset = 0, length = 0;
  std::size_t available = 0;  // bytes after the header
  Bytes data;                 // the data part as far as the file holds it
  Bytes after;                // bytes after the data part
};
bool isImageFile(const Bytes& bytes);  // at least a header
ImageFile parseImageFile(const Bytes& bytes);

// Indexed PNG in memory: width x height indices, shown through colours.
Bytes encodeIndexedPng(int width, int height, const Bytes& indices, const Colours& colours);
// RGB PNG in memory.
Bytes encodeRgbPng(int width, int height, const Bytes& rgb);

// A PNG read back: indices when it is paletted, else 8-bit RGB.
struct PngImage {
  int width = 0, height = 0;
  bool paletted = false;
  Bytes pixels;  // 1 byte a pixel when paletted, else 3
};
PngImage decodePng(const std::string& name, const Bytes& bytes);

// Palette indices of a decoded PNG: paletted as they are, RGB matched to
// colours exactly (the first index of a colour); a colour not there fails.
Bytes pngIndices(const std::string& name, const PngImage& png, const Colours& colours);

}  // namespace rpgtool
