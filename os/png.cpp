#include "os/png.h"

#include <dlfcn.h>
#include <png.h>

// libpng is loaded the first time a picture is read or written, not when
// the game starts: mapping and relocating it and zlib cost a headless start
// about a tenth of its time, and most runs write no PNG. The library is the
// one the game was built against (its soname), so the bytes are the same.
namespace {

static_assert(PNG_LIBPNG_VER_SONUM == 16, "the soname below follows png.h");
constexpr const char* pngLibrary = "libpng16.so.16";

struct PngCalls {
  decltype(&png_image_write_to_file) writeToFile = nullptr;
  decltype(&png_image_begin_read_from_file) beginReadFromFile = nullptr;
  decltype(&png_image_finish_read) finishRead = nullptr;
  decltype(&png_image_free) imageFree = nullptr;
  std::string failure;  // why the library could not be had, when it could not
};

template <typename F>
bool take(void* handle, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(handle, name));
  return f != nullptr;
}

const PngCalls& png() {
  static const PngCalls calls = [] {
    PngCalls c;
    void* handle = dlopen(pngLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      c.failure = why ? why : pngLibrary;
      return c;
    }
    if (!take(handle, "png_image_write_to_file", c.writeToFile) ||
        !take(handle, "png_image_begin_read_from_file", c.beginReadFromFile) ||
        !take(handle, "png_image_finish_read", c.finishRead) ||
        !take(handle, "png_image_free", c.imageFree)) {
      c = PngCalls{};
      c.failure = std::string(pngLibrary) + " lacks the simplified interface";
    }
    return c;
  }();
  return calls;
}

}  // namespace

// The simplified libpng interface: no setjmp in our code.
bool writeRgbPng(const std::string& path, int width, int height, const uint8_t* rgb,
                 std::string* error) {
  const PngCalls& lib = png();
  if (!lib.writeToFile) {
    if (error) *error = lib.failure;
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  bool ok = lib.writeToFile(&image, path.c_str(), 0, rgb, width * 3, nullptr) != 0;
  if (!ok && error) *error = image.message;
  lib.imageFree(&image);
  return ok;
}

bool readRgbPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
  const PngCalls& lib = png();
  if (!lib.beginReadFromFile) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!lib.beginReadFromFile(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb.assign(PNG_IMAGE_SIZE(image), 0);
  bool ok = lib.finishRead(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  lib.imageFree(&image);
  if (!ok) return false;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}
