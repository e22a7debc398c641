/*
 * Writes packed 8-bit RGB rows to a PNG file and reads a PNG back into the same layout, each in
 * one call that reports failure by its return value.
 */
#include "machine/png.h"

#include <png.h>

// The simplified libpng interface: no setjmp in our code.
bool writeRgbPng(const std::string& path, int width, int height, const uint8_t* rgb,
                 std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgb, width * 3, nullptr) != 0;
  if (!ok && error) *error = image.message;
  png_image_free(&image);
  return ok;
}

bool readRgbPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set after the header is read and before the size is taken: libpng then converts any PNG to
  // three bytes a pixel.
  image.format = PNG_FORMAT_RGB;
  rgb.assign(PNG_IMAGE_SIZE(image), 0);
  bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  if (!ok) return false;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}
