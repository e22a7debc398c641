// imgtool: the game's image files to PNG and back, and what a file holds.
//   imgtool topng PIC PALETTE OUT.png
//   imgtool frompng IN.png PALETTE OUT.pic
//   imgtool info FILE
#include <png.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A picture of 64000 bytes still fits the header's 16-bit length word, whose limit is 65535.
constexpr int width = 320, height = 200, pictureBytes = width * height;
constexpr std::size_t headerBytes = 7;

struct Failure {
  std::string message;
};

// Throws the one type that main catches; a caller can rely on not getting control back.
[[noreturn]] void fail(const std::string& path, const std::string& why) {
  throw Failure{path + ": " + why};
}

Bytes readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, std::string("cannot open: ") + std::strerror(errno));
  Bytes b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) fail(path, "cannot read");
  return b;
}

void writeWhole(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Closing before the last test flushes the buffer, so an error that shows up only then, such as
  // a full disk, still reaches fail.
  if (out) out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  if (out) out.close();
  if (!out) fail(path, std::string("cannot write: ") + std::strerror(errno));
}

// The 7-byte header: format byte, segment, offset, data length.
struct Image {
  uint8_t format = 0;
  uint16_t segment = 0, offset = 0, length = 0;
  std::size_t available = 0;  // data bytes present after the header
  Bytes data;                 // the data part as far as the file holds it
};

// Reads the low byte first: 00 FA gives 0xFA00, or 64000. The caller must make sure that at + 1
// lies inside b.
uint16_t word(const Bytes& b, std::size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Fails only when the header itself is short. A cut data part is accepted and shows as available <
// length, which lets info describe a damaged file; loadImage is the strict variant.
Image parseImage(const std::string& path, const Bytes& b) {
  if (b.size() < headerBytes)
    fail(path, "only " + std::to_string(b.size()) + " bytes, shorter than the 7-byte header");
  Image im;
  im.format = b[0];
  im.segment = word(b, 1);
  im.offset = word(b, 3);
  im.length = word(b, 5);
  im.available = b.size() - headerBytes;
  // Bytes past the stated length are left out, and a cut file gives what it has, so the copy stays
  // inside b.
  std::size_t take = std::min<std::size_t>(im.length, im.available);
  im.data.assign(b.begin() + headerBytes, b.begin() + static_cast<std::ptrdiff_t>(headerBytes + take));
  return im;
}

// An image file whose data part must be complete.
Image loadImage(const std::string& path) {
  // Once the check below has passed, data.size() equals length. Surplus bytes after the data part
  // are no error.
  Image im = parseImage(path, readWhole(path));
  if (im.available < im.length)
    fail(path, "data part cut short: " + std::to_string(im.available) + " of " +
                   std::to_string(im.length) + " bytes");
  return im;
}

// 256 colours of 6-bit components; entries the file does not reach are black.
using Palette = std::array<std::array<uint8_t, 3>, 256>;

Palette loadPalette(const std::string& path) {
  Image im = loadImage(path);
  if (im.length > 1024)
    fail(path, "data part of " + std::to_string(im.length) + " bytes, more than 256 colours");
  Palette p{};
  // An entry takes four bytes, and the fourth is not read. The test needs just the first three, so
  // 767 bytes still give 192 colours: entry 191 ends at byte 766.
  for (std::size_t i = 0; i < 256 && 4 * i + 2 < im.data.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      uint8_t v = im.data[4 * i + k];
      // Larger values would lose their top bits in eightBit's shift.
      if (v > 63) fail(path, "colour " + std::to_string(i) + " has a component above 63");
      p[i][k] = v;
    }
  return p;
}

// Repeats the top two bits at the bottom so the range is filled: 0 stays 0, 32 becomes 130 and 63
// becomes 255, where a plain shift would stop at 252.
uint8_t eightBit(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// ---- libpng. setjmp is taken only where no object with a destructor is
// created after it, so a longjmp skips nothing.

struct PngFile {
  // Null means there is nothing left to close; the destructor covers the paths that leave by an
  // exception.
  std::FILE* f = nullptr;
  ~PngFile() {
    if (f) std::fclose(f);
  }
};

// Replaces libpng's own error handler, which must not return. It saves the text in the string
// given at creation and jumps back to the setjmp, where the value 1 skips the work and leads to
// the clean-up.
void pngError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message;
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// The row pointers go straight into indices, which must therefore hold at least 64000 bytes and
// outlive the write.
void writePalettedPng(const std::string& path, const Bytes& indices, const Palette& pal) {
  PngFile file;
  file.f = std::fopen(path.c_str(), "wb");
  if (!file.f) fail(path, std::string("cannot write: ") + std::strerror(errno));
  std::string error = "libpng failed";
  std::array<png_color, 256> colours{};
  for (int i = 0; i < 256; ++i)
    colours[i] = {eightBit(pal[i][0]), eightBit(pal[i][1]), eightBit(pal[i][2])};
  std::array<png_bytep, height> rows{};
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(indices.data() + y * width);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Volatile because it changes after setjmp and is read after a possible longjmp; an ordinary
  // local could have lost its value by then.
  volatile bool ok = false;
  if (!png || !info) {
    error = "libpng could not start";
  } else if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file.f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours.data(), 256);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    ok = true;
  }
  // Success and failure both come through here. The structures must go before fail throws, since
  // no destructor frees them.
  png_destroy_write_struct(&png, &info);
  if (!ok) fail(path, error);
  // Buffered output may fail only at this close, so its result counts. Either way f is cleared, or
  // the destructor would close the file twice.
  if (std::fclose(file.f) != 0) {
    file.f = nullptr;
    fail(path, "cannot write");
  }
  file.f = nullptr;
}

// A 320 x 200 PNG: palette indices when it is paletted, else 8-bit RGB.
struct PngPixels {
  bool paletted = false;
  Bytes pixels;  // indices (1 a pixel) or RGB (3 a pixel)
};

PngPixels readPng(const std::string& path) {
  PngFile file;
  file.f = std::fopen(path.c_str(), "rb");
  if (!file.f) fail(path, std::string("cannot open: ") + std::strerror(errno));
  uint8_t signature[8] = {};
  if (std::fread(signature, 1, 8, file.f) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    fail(path, "not a PNG file");

  std::string error = "libpng failed";
  std::string sizeError;
  PngPixels out;
  // Room for the larger RGB case is taken before setjmp, so the resize further down needs no new
  // memory.
  out.pixels.reserve(pictureBytes * 3);
  std::array<png_bytep, height> rows{};

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  volatile bool ok = false;
  if (!png || !info) {
    error = "libpng could not start";
  } else if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file.f);
    // The signature check has already consumed these eight bytes from the file.
    png_set_sig_bytes(png, 8);
    // A side above 4096 makes png_read_info itself fail, so such a file gets libpng's message and
    // not the size message below.
    png_set_user_limits(png, 4096, 4096);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    int type = png_get_color_type(png, info);
    if (w != width || h != height) {
      sizeError = "is " + std::to_string(w) + " x " + std::to_string(h) + ", not 320 x 200";
    } else {
      out.paletted = type == PNG_COLOR_TYPE_PALETTE;
      if (out.paletted) {
        // The transformations have to be chosen before png_read_update_info, which recomputes the
        // row size that png_get_rowbytes then reports.
        png_set_packing(png);  // 1, 2 and 4-bit indices to one byte each
      } else {
        // Together these four calls bring grey, 16-bit and alpha images to three bytes a pixel.
        // Alpha is dropped, not blended.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
      }
      png_set_interlace_handling(png);
      png_read_update_info(png, info);
      std::size_t rowBytes = png_get_rowbytes(png, info);
      std::size_t want = out.paletted ? width : width * 3;
      // Guards the buffer: the rows are spaced by want, 320 or 960 bytes, and a longer row would
      // run into the next one and past the end.
      if (rowBytes != want) {
        sizeError = "has an unexpected row layout";
      } else {
        out.pixels.resize(want * height);
        for (int y = 0; y < height; ++y) rows[y] = out.pixels.data() + y * want;
        png_read_image(png, rows.data());
        // Reading on to the end chunk makes a file with a damaged tail fail although its pixels
        // have arrived.
        png_read_end(png, nullptr);
        ok = true;
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  // Goes first because these cases also leave ok false, with error still holding its general text.
  if (!sizeError.empty()) fail(path, sizeError);
  if (!ok) fail(path, error);
  return out;
}

// ---- Commands.

void toPng(const std::string& picPath, const std::string& palPath, const std::string& pngPath) {
  Image pic = loadImage(picPath);
  // A longer data part is accepted, and its first 64000 bytes are the picture.
  if (pic.length < pictureBytes)
    fail(picPath, "data part of " + std::to_string(pic.length) + " bytes, not a 320 x 200 picture");
  Palette pal = loadPalette(palPath);
  Bytes indices(pic.data.begin(), pic.data.begin() + pictureBytes);
  writePalettedPng(pngPath, indices, pal);
}

// The palette entry nearest to an 8-bit colour; the lowest index on a tie.
uint8_t nearest(const Palette& pal, uint8_t r, uint8_t g, uint8_t b) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 256; ++i) {
    long dr = eightBit(pal[i][0]) - r, dg = eightBit(pal[i][1]) - g, db = eightBit(pal[i][2]) - b;
    long d = dr * dr + dg * dg + db * db;
    // The strict comparison is what keeps the lowest index on a tie; the negative start value lets
    // entry 0 in.
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return static_cast<uint8_t>(best);
}

void fromPng(const std::string& pngPath, const std::string& palPath, const std::string& picPath) {
  Palette pal = loadPalette(palPath);
  PngPixels png = readPng(pngPath);
  Bytes indices(pictureBytes);
  if (png.paletted) {
    // Indices are taken as they are. The PNG's own colours are not compared with the palette, so
    // the file should have been drawn with the same one.
    indices = png.pixels;
  } else {
    // Remembers the answer for each colour, since nearest scans 256 entries and a picture has
    // 64000 pixels.
    std::unordered_map<uint32_t, uint8_t> seen;
    for (int i = 0; i < pictureBytes; ++i) {
      const uint8_t* p = png.pixels.data() + 3 * i;
      uint32_t key = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
      auto it = seen.find(key);
      if (it == seen.end()) it = seen.emplace(key, nearest(pal, p[0], p[1], p[2])).first;
      indices[i] = it->second;
    }
  }
  // The header comes out as FD, 00 A0, 00 00, 00 FA: the words are stored low byte first.
  Bytes out(headerBytes + pictureBytes);
  const uint16_t words[3] = {0xA000, 0, static_cast<uint16_t>(pictureBytes)};
  out[0] = 0xFD;
  for (int i = 0; i < 3; ++i) {
    out[1 + 2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
    out[2 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
  }
  std::copy(indices.begin(), indices.end(), out.begin() + headerBytes);
  writeWhole(picPath, out);
}

// What a data part of this length usually is in a game directory.
const char* likelyContent(uint16_t length) {
  switch (length) {
    case 64000: return "a 320 x 200 picture";
    case 1024: return "a palette of 256 colours";
    case 8192: return "a map of 64 x 64 cells";
    case 16896: return "a sheet of 64 tile slots";
    case 49152: return "a link table of 4096 records";
    default: return nullptr;
  }
}

// Goes through parseImage and not loadImage, so a cut data part is reported instead of ending the
// run.
void info(const std::string& path) {
  Image im = parseImage(path, readWhole(path));
  std::printf("file:        %s\n", path.c_str());
  std::printf("format byte: 0x%02X%s\n", im.format, im.format == 0xFD ? "" : " (not 0xFD)");
  std::printf("segment:     0x%04X\n", im.segment);
  std::printf("offset:      0x%04X\n", im.offset);
  std::printf("data length: %u\n", im.length);
  std::printf("data bytes:  %zu in the file\n", im.available);
  if (im.available < im.length)
    std::printf("data part:   incomplete, %zu bytes missing\n", im.length - im.available);
  else if (im.available > im.length)
    std::printf("data part:   complete, %zu bytes after it\n", im.available - im.length);
  else
    std::printf("data part:   complete\n");
  if (const char* what = likelyContent(im.length)) std::printf("looks like:  %s\n", what);
}

const char usage[] =
    "usage: imgtool topng PIC PALETTE OUT.png\n"
    "       imgtool frompng IN.png PALETTE OUT.pic\n"
    "       imgtool info FILE\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // The count includes the command word, so 4 means three paths.
    if (args.size() == 4 && args[0] == "topng") {
      toPng(args[1], args[2], args[3]);
    } else if (args.size() == 4 && args[0] == "frompng") {
      fromPng(args[1], args[2], args[3]);
    } else if (args.size() == 2 && args[0] == "info") {
      info(args[1]);
    } else {
      std::fputs(usage, stderr);
      // Status 2 stands for wrong usage, 1 for a failed file operation.
      return 2;
    }
  } catch (const Failure& f) {
    std::fprintf(stderr, "imgtool: %s\n", f.message.c_str());
    return 1;
  }
  return 0;
}
