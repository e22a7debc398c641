// PNG in memory, through libpng: the forms of pictures and the tile sheet,
// and the world picture.
#pragma once

#include "tools/rpgtool/basics.h"

namespace rpgtool {

// Indexed PNG in memory: width x height indices, shown through colours.
Bytes encodeIndexedPng(int width, int height, const Bytes& indices, const Colours& colours);
// RGB PNG in memory.
Bytes encodeRgbPng(int width, int height, const Bytes& rgb);
// RGBA PNG in memory (the Tiled tileset's picture, see-through where a tile is).
Bytes encodeRgbaPng(int width, int height, const Bytes& rgba);

// A PNG read back: indices when it is paletted, else 8-bit RGB.
struct PngImage {
  int width = 0, height = 0;
  bool paletted = false;
  Bytes pixels;  // 1 byte a pixel when paletted, else 3
  std::vector<std::array<uint8_t, 3>> palette;  // the PLTE entries, when paletted
};
PngImage decodePng(const std::string& name, const Bytes& bytes);

// Where a paletted PNG's palette first differs from colours: "" when it
// does not, else a warning naming the file and the index.
std::string paletteDifference(const std::string& name, const PngImage& png, const Colours& colours);

// Palette indices of a decoded PNG: paletted as they are, RGB matched to
// colours exactly (the first index of a colour); a colour not there fails.
Bytes pngIndices(const std::string& name, const PngImage& png, const Colours& colours);

}  // namespace rpgtool
