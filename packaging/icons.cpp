// The desktop icon, drawn from the demo game's own art: the hero standing
// on a grass cell, as the map view shows them, scaled by whole multiples
// (nearest neighbour) to the usual icon sizes.
//   rpg_icons TILES.png OUT_DIR NAME
// reads the tile sheet source (an indexed PNG of 8 x 8 tiles of 16 x 16)
// and writes OUT_DIR/SIZExSIZE/apps/NAME.png for each size.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int tileSize = 16;
constexpr int sheetTiles = 8;      // tiles a row of the sheet
constexpr int grassTile = 31;      // the cell value of grass
constexpr int heroTile = 10;       // the hero standing, facing the player
constexpr int sizes[] = {16, 32, 48, 64, 128, 256};  // whole multiples of a tile

struct Sheet {
  int width = 0, height = 0;
  std::vector<uint8_t> indices;             // one byte a pixel
  std::vector<png_color> colours;           // the palette
};

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool readSheet(const std::string& path, Sheet& sheet) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  // Made before the jump point: libpng's errors jump back past nothing that
  // has to be destroyed.
  std::vector<png_bytep> rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f.get());
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_packing(png);  // a byte a pixel at any bit depth
  png_read_update_info(png, info);
  sheet.width = static_cast<int>(png_get_image_width(png, info));
  sheet.height = static_cast<int>(png_get_image_height(png, info));
  png_colorp palette = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &palette, &count);
  sheet.colours.assign(palette, palette + count);
  sheet.colours.resize(256);
  sheet.indices.resize(static_cast<std::size_t>(sheet.width) * sheet.height);
  rows.resize(static_cast<std::size_t>(sheet.height));
  for (int y = 0; y < sheet.height; ++y) rows[y] = &sheet.indices[static_cast<std::size_t>(y) * sheet.width];
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return sheet.width >= sheetTiles * tileSize && sheet.height >= sheetTiles * tileSize;
}

uint8_t tilePixel(const Sheet& s, int tile, int x, int y) {
  int left = (tile % sheetTiles) * tileSize, top = (tile / sheetTiles) * tileSize;
  return s.indices[static_cast<std::size_t>(top + y) * s.width + left + x];
}

bool writeIcon(const std::string& path, int size, const std::vector<png_color>& cell) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return false;
  std::vector<uint8_t> row(static_cast<std::size_t>(size) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const png_color& c = cell[static_cast<std::size_t>(y * tileSize / size) * tileSize +
                                static_cast<std::size_t>(x * tileSize / size)];
      row[static_cast<std::size_t>(x) * 3] = c.red;
      row[static_cast<std::size_t>(x) * 3 + 1] = c.green;
      row[static_cast<std::size_t>(x) * 3 + 2] = c.blue;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fflush(f.get()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: rpg_icons TILES.png OUT_DIR NAME\n", stderr);
    return 2;
  }
  Sheet sheet;
  if (!readSheet(argv[1], sheet)) {
    std::fprintf(stderr, "rpg_icons: \"%s\" is no indexed tile sheet of 8 x 8 tiles\n", argv[1]);
    return 1;
  }
  // The hero over the grass: colour 0 of a tile shows what lies below.
  std::vector<png_color> cell;
  for (int y = 0; y < tileSize; ++y)
    for (int x = 0; x < tileSize; ++x) {
      uint8_t hero = tilePixel(sheet, heroTile, x, y);
      cell.push_back(sheet.colours[hero ? hero : tilePixel(sheet, grassTile, x, y)]);
    }
  for (int size : sizes) {
    std::string folder = std::string(argv[2]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string path = folder + "/" + argv[3] + ".png";
    if (ec || !writeIcon(path, size, cell)) {
      std::fprintf(stderr, "rpg_icons: cannot write \"%s\"\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
