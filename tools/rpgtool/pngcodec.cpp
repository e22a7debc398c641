// PNG in memory through libpng. setjmp is taken only where no object with a
// destructor is created after it, so a longjmp skips nothing.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "tools/rpgtool/pngcodec.h"

namespace rpgtool {

namespace {

// Largest picture the tool reads: far above anything a game file holds.
constexpr png_uint_32 largestSide = 1024;
// Largest chunk kept in memory (a palette is 768 bytes).
constexpr png_alloc_size_t largestChunk = 64 * 1024;
// The ancillary chunks libpng knows; none changes the indices or colours
// read, so all are skipped unread, as unknown ones are.
const png_byte skippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
                                 "sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0tRNS\0zTXt";

// What the callbacks share with encode and decodePng, reached as both the error pointer and the io
// pointer. Reading uses in and at, writing uses out. The preset error is what gets reported when
// libpng fails without calling pngError, as when a struct cannot be created.
struct Stream {
  const Bytes* in = nullptr;
  std::size_t at = 0;
  Bytes* out = nullptr;
  std::string error = "libpng failed";
};

// libpng requires that this never returns. The message is kept first, since encode and decodePng
// report it after the jump.
void pngError(png_structp png, png_const_charp message) {
  auto* s = static_cast<Stream*>(png_get_error_ptr(png));
  if (s) s->error = message;
  png_longjmp(png, 1);
}

// Given in place of libpng's own handler, which would print warnings to stderr.
void pngWarning(png_structp, png_const_charp) {}

// libpng takes no short reads: either all count bytes are delivered or the read ends in an error.
// The subtraction cannot wrap, because at starts at 8 in a file of at least 8 bytes and grows only
// by what was there.
void readData(png_structp png, png_bytep to, png_size_t count) {
  auto* s = static_cast<Stream*>(png_get_io_ptr(png));
  if (s->in->size() - s->at < count) png_error(png, "the file ends inside the picture");
  std::memcpy(to, s->in->data() + s->at, count);
  s->at += count;
}

void writeData(png_structp png, png_bytep from, png_size_t count) {
  auto* s = static_cast<Stream*>(png_get_io_ptr(png));
  s->out->insert(s->out->end(), from, from + count);
}

// Nothing is buffered on the way to out, so there is nothing to flush.
void flushData(png_structp) {}

// Writes rows of the given colour type; palette only for PNG_COLOR_TYPE_PALETTE.
Bytes encode(int width, int height, int colourType, const Bytes& pixels, const Colours* colours) {
  Bytes out;
  Stream s;
  s.out = &out;
  int bytesPerPixel = colourType == PNG_COLOR_TYPE_PALETTE ? 1 : colourType == PNG_COLOR_TYPE_RGBA ? 4 : 3;
  // One pointer a row into pixels, which must hold height * width * bytesPerPixel bytes: nothing
  // here checks it. The const is cast away only for libpng's signature; writing does not change
  // the rows.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<std::size_t>(y)] =
        const_cast<png_bytep>(pixels.data() + static_cast<std::size_t>(y) * width * bytesPerPixel);
  // Full at 256 entries, so that every index a byte can hold has a colour.
  std::array<png_color, 256> plte{};
  if (colours)
    for (int i = 0; i < 256; ++i) plte[i] = {(*colours)[i][0], (*colours)[i][1], (*colours)[i][2]};

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, pngError, pngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Set between setjmp and a possible longjmp; only a volatile local is sure to keep its value
  // across the jump.
  volatile bool ok = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &s, writeData, flushData);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colours) png_set_PLTE(png, info, plte.data(), 256);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    ok = true;
  }
  // Reached on success and on failure, and before the throw, so the structs are freed either way
  // and no exception passes through libpng's C frames.
  png_destroy_write_struct(&png, &info);
  if (!ok) throw Failure{"writing a PNG: " + s.error};
  return out;
}

}  // namespace

Bytes encodeIndexedPng(int width, int height, const Bytes& indices, const Colours& colours) {
  return encode(width, height, PNG_COLOR_TYPE_PALETTE, indices, &colours);
}

Bytes encodeRgbPng(int width, int height, const Bytes& rgb) {
  return encode(width, height, PNG_COLOR_TYPE_RGB, rgb, nullptr);
}

Bytes encodeRgbaPng(int width, int height, const Bytes& rgba) {
  return encode(width, height, PNG_COLOR_TYPE_RGBA, rgba, nullptr);
}

// Checks the signature itself, then lets libpng go on at byte 8. Failures inside the setjmp block
// are only noted; fail is called once the read structs are freed.
PngImage decodePng(const std::string& name, const Bytes& bytes) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) fail(name, "not a PNG file");
  Stream s;
  s.in = &bytes;
  s.at = 8;
  PngImage out;
  std::vector<png_bytep> rows;
  // A refusal of the tool's own, kept apart from libpng's errors. It is tested before ok, which is
  // false in that case too.
  std::string refusal;

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, pngError, pngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  volatile bool ok = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &s, readData);
    png_set_sig_bytes(png, 8);
    // Every chunk bounded before anything is allocated for it: no chunk
    // but the picture's own is read, whatever length it declares.
    png_set_user_limits(png, largestSide, largestSide);
    png_set_chunk_cache_max(png, 8);
    png_set_chunk_malloc_max(png, largestChunk);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    // Each name takes 4 letters and a zero, the last zero being the literal's own end: 90 bytes
    // make 18 names. The call before this one covers chunks libpng does not know, this one those
    // it does.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skippedChunks,
                                static_cast<int>(sizeof skippedChunks / 5));
    png_read_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.paletted = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    if (out.paletted) {
      png_colorp plte = nullptr;
      int entries = 0;
      // The entries are copied because plte points into libpng's memory. The count is the file's
      // own and may be below 256, which repaletteTree relies on.
      if (png_get_PLTE(png, info, &plte, &entries) & PNG_INFO_PLTE)
        for (int i = 0; i < entries; ++i) out.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
      png_set_packing(png);  // 1, 2 and 4-bit indices to a byte each
    } else {
      // Together these bring grey, RGB and RGBA of any depth to 3 bytes a pixel. Alpha is dropped,
      // not blended: a see-through pixel counts with the colour stored under it.
      png_set_expand(png);
      png_set_strip_16(png);
      png_set_strip_alpha(png);
      png_set_gray_to_rgb(png);
    }
    png_set_interlace_handling(png);
    // Must come after the transformations are chosen and before png_get_rowbytes, which otherwise
    // tells the size of the file's own rows.
    png_read_update_info(png, info);
    std::size_t rowBytes = png_get_rowbytes(png, info);
    std::size_t want = static_cast<std::size_t>(out.width) * (out.paletted ? 1 : 3);
    // The buffer below is sized from want, so a longer row would be written past its end.
    if (rowBytes != want) {
      refusal = "has a row layout the tool does not read";
    } else {
      out.pixels.resize(want * static_cast<std::size_t>(out.height));
      rows.resize(static_cast<std::size_t>(out.height));
      for (int y = 0; y < out.height; ++y)
        rows[static_cast<std::size_t>(y)] = out.pixels.data() + static_cast<std::size_t>(y) * want;
      png_read_image(png, rows.data());
      // Reads on to the end chunk, so a file cut off after its pixels is refused as well.
      png_read_end(png, nullptr);
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!refusal.empty()) fail(name, refusal);
  if (!ok) fail(name, "not a readable PNG: " + s.error);
  return out;
}

// Compares only the entries the PNG has: a palette of 16 that match the first 16 colours gives "".
// Callers who need all 256 must check the size too.
std::string paletteDifference(const std::string& name, const PngImage& png, const Colours& colours) {
  for (std::size_t i = 0; i < png.palette.size() && i < colours.size(); ++i)
    if (png.palette[i] != colours[i]) {
      auto colour = [](const std::array<uint8_t, 3>& c) {
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", c[0], c[1], c[2]);
        return std::string(text);
      };
      return name + ": warning: its palette differs from the game's from index " + std::to_string(i) + " (" +
             colour(png.palette[i]) + ", the game's " + colour(colours[i]) +
             "); its indices are packed as they are, its colours ignored";
    }
  return "";
}

Bytes pngIndices(const std::string& name, const PngImage& png, const Colours& colours) {
  if (png.paletted) return png.pixels;
  std::map<uint32_t, uint8_t> index;
  // Runs downwards so that the lowest index wins: when 3 and 7 hold the same colour, 7 is stored
  // first and 3 then replaces it.
  for (int i = 255; i >= 0; --i)
    index[(uint32_t(colours[i][0]) << 16) | (uint32_t(colours[i][1]) << 8) | colours[i][2]] =
        static_cast<uint8_t>(i);
  Bytes out(static_cast<std::size_t>(png.width) * png.height);
  for (std::size_t p = 0; p < out.size(); ++p) {
    const uint8_t* c = png.pixels.data() + 3 * p;
    auto it = index.find((uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2]);
    if (it == index.end()) {
      char colour[8];
      std::snprintf(colour, sizeof colour, "#%02x%02x%02x", c[0], c[1], c[2]);
      // Pixels run row by row: in a picture 64 wide, p = 200 is pixel (8, 3).
      fail(name, "pixel (" + std::to_string(p % png.width) + ", " + std::to_string(p / png.width) +
                     ") is " + colour + ", a colour not in the palette");
    }
    out[p] = it->second;
  }
  return out;
}

}  // namespace rpgtool
