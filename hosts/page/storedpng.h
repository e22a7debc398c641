// A PNG file of RGB pixels without a compressor: the image data in stored
// (uncompressed) deflate blocks, for builds that have no libpng (the
// browser page's dumps). Any PNG reader takes it.
#pragma once

#include <cstdint>
#include <string>

// The whole file: width x height 8-bit RGB pixels, 3 bytes each, row by row.
std::string storedPng(int width, int height, const uint8_t* rgb);
