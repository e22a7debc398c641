// PNG files of the screen, through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes width x height 8-bit RGB pixels (3 bytes each, row by row).
// Returns false, with libpng's reason in error, when the file cannot be made.
bool writeRgbPng(const std::string& path, int width, int height, const uint8_t* rgb,
                 std::string* error = nullptr);

// Reads a PNG as 8-bit RGB; false when it is not a readable PNG.
bool readRgbPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb);
