#include "os/png.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/fd.h"
#include "os/syscall.h"

// libpng is loaded the first time a picture is read or written, not when
// the game starts: mapping and relocating it and zlib cost a headless start
// about a tenth of its time, and most runs write no PNG. The library is the
// one the game was built against (its soname), so the bytes are the same.
namespace {

static_assert(PNG_LIBPNG_VER_SONUM == 16, "the soname below follows png.h");
constexpr const char* pngLibrary = "libpng16.so.16";

struct PngCalls {
  decltype(&png_image_write_to_memory) writeToMemory = nullptr;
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
    if (!take(handle, "png_image_write_to_memory", c.writeToMemory) ||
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

// The file whole, or none of it: a failure removes what was begun.
bool writeWholeFile(const std::string& path, const uint8_t* data, std::size_t size, std::string& why) {
  UniqueFd fd(retryInterrupted([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }));
  if (!fd.valid()) {
    why = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = retryInterrupted([&] { return ::write(fd.get(), data + done, size - done); });
    if (n <= 0) {
      why = std::strerror(n < 0 ? errno : EIO);
      ::unlink(path.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd.release()) != 0) {
    why = std::strerror(errno);
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

}  // namespace

// The simplified libpng interface: no setjmp in our code. The picture is
// made in memory and written by us, so that a failed write says the
// system's reason and leaves no file cut short.
bool writeRgbPng(const std::string& path, int width, int height, const uint8_t* rgb,
                 std::string* error) {
  const PngCalls& lib = png();
  if (!lib.writeToMemory) {
    if (error) *error = lib.failure;
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  std::vector<uint8_t> bytes;
  bool ok = lib.writeToMemory(&image, nullptr, &size, 0, rgb, width * 3, nullptr) != 0;
  if (ok) {
    bytes.resize(size);
    ok = lib.writeToMemory(&image, bytes.data(), &size, 0, rgb, width * 3, nullptr) != 0;
  }
  if (!ok && error) *error = image.message;
  lib.imageFree(&image);
  if (!ok) return false;
  std::string why;
  if (writeWholeFile(path, bytes.data(), size, why)) return true;
  if (error) *error = why;
  return false;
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
