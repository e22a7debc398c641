// makedemo OUTDIR: writes a small, complete demo game directory. Every
// picture, the world and the records are made here, procedurally, so the
// output is the same bytes on every run.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- files

struct WriteError {
  // Thrown by the file helpers and caught in main, which prints it and returns 1. Files written
  // before the failure stay behind.
  std::string message;
};

// The 7-byte image file header: 0xFD, segment, offset, data length.
Bytes imageFile(const Bytes& data, uint16_t segment = 0xA000, uint16_t offset = 0) {
  Bytes out(7 + data.size());
  // The length word has 16 bits, so data must not exceed 65535 bytes. The largest block passed
  // here is the title picture with 64000, stored as 00 FA because the low byte goes first.
  const uint16_t words[3] = {segment, offset, static_cast<uint16_t>(data.size())};
  out[0] = 0xFD;
  for (int i = 0; i < 3; ++i) {
    out[1 + 2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
    out[2 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
  }
  std::copy(data.begin(), data.end(), out.begin() + 7);
  return out;
}

void makeFolder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // An existing directory is accepted, so a second run writes over the first. The extra test
  // catches a path that exists but is something else.
  if (ec || !fs::is_directory(dir))
    throw WriteError{"cannot create the directory \"" + dir.string() + "\": " +
                     (ec ? ec.message() : "a file of that name is in the way")};
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<std::streamsize>(bytes.size()));
  // Closed by hand so that errors from the final flush are seen by the test below, not lost in the
  // destructor.
  if (out) out.close();
  if (!out) throw WriteError{"cannot write \"" + path.string() + "\": " + std::strerror(errno)};
}

void writeText(const fs::path& path, const std::string& text) {
  writeBytes(path, Bytes(text.begin(), text.end()));
}

// Lines of a record file end with CR LF.
std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Writes the script first and then sets its mode to 0755, whatever mode the file was created with.
void writeProgram(const fs::path& path, const std::string& body) {
  writeText(path, body);
  std::error_code ec;
  fs::permissions(path,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  ec);
  if (ec) throw WriteError{"cannot make \"" + path.string() + "\" executable: " + ec.message()};
}

// ---------------------------------------------------------------- noise

uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
  // Unsigned arithmetic wraps modulo 2^32, so the result depends on the three inputs alone.
  // Terrain, textures and stars all draw on it: a changed constant or seed changes the output, and
  // the fixed roads and villages may then lie in other terrain.
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// 0..1 from a hash.
double unit(uint32_t x, uint32_t y, uint32_t seed) { return (hash3(x, y, seed) & 0xFFFF) / 65535.0; }

// Smooth value noise on a lattice of the given cell size, wrapping at 64.
double valueNoise(int x, int y, int cell, uint32_t seed) {
  // The cell size must divide 64 and the coordinates must not be negative, or the lattice would
  // not close on itself. For x = 20 and cell 16, gx is 1 and fx is 0.25.
  int n = 64 / cell;
  int gx = x / cell, gy = y / cell;
  double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
  // Bends the fraction so the slope is zero at the lattice points, which hides the grid: 0.25
  // becomes 0.15625.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  auto at = [&](int i, int j) {
    // The modulo makes the right edge blend into the left one. At x = 63 with cell 16, gx + 1 is 4
    // and wraps to lattice column 0.
    return unit(static_cast<uint32_t>(i % n), static_cast<uint32_t>(j % n), seed);
  };
  // Blends along x on the two lattice rows around the point, then along y between them.
  double top = at(gx, gy) + (at(gx + 1, gy) - at(gx, gy)) * fx;
  double bottom = at(gx, gy + 1) + (at(gx + 1, gy + 1) - at(gx, gy + 1)) * fx;
  return top + (bottom - top) * fy;
}

// ---------------------------------------------------------------- palette

using Rgb = std::array<uint8_t, 3>;

// Components are 6-bit, 0 to 63, and go into the palette file as they are.
struct Palette {
  std::array<Rgb, 256> c{};
  // Colours first..last run evenly from a to b.
  void ramp(int first, int last, Rgb a, Rgb b) {
    for (int i = first; i <= last; ++i) {
      // A run of a single colour would otherwise divide by zero; it takes colour a.
      double t = last == first ? 0.0 : double(i - first) / (last - first);
      for (int k = 0; k < 3; ++k)
        c[i][k] = static_cast<uint8_t>(a[k] + (b[k] - a[k]) * t + 0.5);
    }
  }
};

// Colour indices of the demo's art.
namespace col {
// These indices repeat the ramps and the fixed colours of makePalette; move one and the other has
// to follow, or the art changes colour.
constexpr uint8_t water = 64;       // 64..95 dark to light
constexpr uint8_t panel = 96;       // 96..127 the used slot's panel
constexpr uint8_t grass = 192;      // 192..199
constexpr uint8_t sand = 200;       // 200..207
constexpr uint8_t rock = 208;       // 208..215
constexpr uint8_t snow = 216;       // 216..219
constexpr uint8_t forest = 220;     // 220..223
constexpr uint8_t dirt = 224;       // 224..231
constexpr uint8_t roof = 232;       // 232..239
constexpr uint8_t skinShade = 240, skin = 241, hair = 242, tunic = 243, tunicLight = 244,
                  leather = 245, cape = 246, eye = 247;
constexpr uint8_t stone = 248, stoneShade = 249, window = 250, door = 251, cave = 252,
                  cactus = 253, trunk = 254, white = 255;
}  // namespace col

Palette makePalette() {
  // The ramps fill 0 to 239 without overlap, and the fixed list fills the last sixteen entries.
  Palette p;
  // 0..31: text and frames. 0..15 the shadows, 16..31 the letters.
  p.ramp(0, 15, {0, 0, 0}, {18, 18, 22});
  p.ramp(16, 31, {30, 31, 38}, {63, 63, 63});
  // 32..63: highlighted text. 32..47 its shadow, 48..63 gold letters.
  p.ramp(32, 47, {4, 2, 0}, {28, 15, 4});
  p.ramp(48, 63, {44, 27, 4}, {63, 59, 32});
  // 64..95: sea.
  p.ramp(64, 95, {0, 3, 13}, {22, 46, 60});
  // 96..127: the panel of a used slot, dusk purple; also the title sky.
  p.ramp(col::panel, col::panel + 31, {4, 2, 10}, {40, 22, 44});
  // 128..159: the minimap's land, mixed by shade with the map below it.
  p.ramp(128, 159, {2, 7, 2}, {42, 62, 30});
  // 160..191: slate blue for the New Game strip, empty slots, minimap sea.
  p.ramp(160, 191, {2, 3, 10}, {34, 42, 58});
  p.ramp(192, 199, {5, 18, 4}, {28, 50, 14});
  p.ramp(200, 207, {38, 30, 12}, {62, 56, 34});
  p.ramp(208, 215, {12, 10, 9}, {48, 46, 43});
  p.ramp(216, 219, {48, 50, 56}, {63, 63, 63});
  p.ramp(220, 223, {2, 10, 4}, {10, 28, 9});
  p.ramp(224, 231, {20, 13, 6}, {46, 36, 22});
  p.ramp(232, 239, {22, 4, 3}, {58, 22, 14});
  const Rgb fixed[16] = {{40, 26, 18}, {54, 40, 30}, {22, 12, 4},  {8, 14, 44},
                         {20, 32, 58}, {18, 11, 5},  {46, 8, 8},   {4, 4, 8},
                         {52, 50, 44}, {34, 32, 28}, {63, 54, 20}, {28, 16, 6},
                         {3, 2, 2},    {10, 36, 12}, {26, 16, 8},  {63, 63, 63}};
  // The list follows the order of the names in col from skinShade to white: window is 250, so it
  // is fixed[10], a bright yellow.
  for (int i = 0; i < 16; ++i) p.c[240 + i] = fixed[i];
  return p;
}

// Four bytes a colour with a zero last, 1024 bytes in all.
Bytes paletteData(const Palette& p) {
  Bytes out;
  for (const Rgb& c : p.c) out.insert(out.end(), {c[0], c[1], c[2], 0});
  return out;
}

// ---------------------------------------------------------------- letters

// Block letters for the title, 5 x 7, drawn here.
const char* glyph(char ch) {
  // A glyph is 35 characters, seven rows of five without separators. The set covers the letters of
  // the two title words; a new title may need more. Other characters, the blank included, give
  // null.
  switch (ch) {
    case 'A': return ".###.#...##...#######...##...##...#";
    case 'D': return "####.#...##...##...##...##...#####.";
    case 'E': return "######....#....####.#....#....#####";
    case 'F': return "######....#....####.#....#....#....";
    case 'I': return "#####..#....#....#....#....#..#####";
    case 'L': return "#....#....#....#....#....#....#####";
    case 'M': return "#...###.###.#.##...##...##...##...#";
    case 'N': return "#...###..##.#.##..###...##...##...#";
    case 'O': return ".###.#...##...##...##...##...#.###.";
    case 'S': return ".#####....#.....###.....#....#####.";
    case 'W': return "#...##...##...##.#.##.#.##.#.#.#.#.";
    default: return nullptr;
  }
}

// ---------------------------------------------------------------- title picture

struct Picture {
  Bytes px = Bytes(64000, 0);
  // Clips silently, so shapes may run over the border. The reader below does not check, and its
  // callers have to stay inside.
  void set(int x, int y, uint8_t c) {
    if (x >= 0 && x < 320 && y >= 0 && y < 200) px[y * 320 + x] = c;
  }
  uint8_t get(int x, int y) const { return px[y * 320 + x]; }
};

// A 4 x 4 ordered dither threshold, 0..15.
int bayer(int x, int y) {
  static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return m[y & 3][x & 3];
}

// A shade between first and last for a fraction t in 0..1, dithered.
uint8_t dithered(int x, int y, int first, int last, double t) {
  // Callers may pass fractions outside 0..1; mountains deeper than their ramp, for example, do.
  t = std::clamp(t, 0.0, 1.0);
  double v = first + t * (last - first);
  int base = static_cast<int>(v);
  // The fraction decides how many of 16 neighbouring pixels take the next shade. At v = 100.5 it
  // is 8, which beats the thresholds 0 to 7, so half of them become 101. The last test keeps the
  // step from passing last.
  if ((v - base) * 16 > bayer(x, y) && base < last) ++base;
  return static_cast<uint8_t>(base);
}

void drawWord(Picture& pic, const std::string& word, int x0, int y0, int scale) {
  int h = 7 * scale;
  for (std::size_t k = 0; k < word.size(); ++k) {
    const char* g = glyph(word[k]);
    // Each letter takes six columns, five for the glyph and one for the gap. A character without a
    // glyph still uses up its place, which is how the blanks in the name arise.
    int cx = x0 + static_cast<int>(k) * 6 * scale;
    if (!g) continue;
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx) {
        if (g[gy * 5 + gx] != '#') continue;
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx) {
            int x = cx + gx * scale + dx, y = y0 + gy * scale + dy;
            // Shadow first, down and right; gold from top to bottom over it.
            int s = std::max(1, scale / 2);
            // Gold is 48 to 63, so a shadow does not land on gold already there, and gold drawn
            // later covers shadows. The coordinates are clamped because get does no check.
            if (pic.get(std::min(x + s, 319), std::min(y + s, 199)) < 48 ||
                pic.get(std::min(x + s, 319), std::min(y + s, 199)) > 63)
              pic.set(x + s, y + s, 34);
            // Runs from 63 in the top row to 48 in the bottom one. At scale 4 the height is 28,
            // and the last row gives 63 - 15 * 27 / 27.
            pic.set(x, y, static_cast<uint8_t>(63 - (15 * (y - y0)) / std::max(1, h - 1)));
          }
      }
  }
}

// Leaves out the gap after the last letter so the word centres properly: twelve letters at scale 4
// take 288 - 4 = 284 pixels, with 18 left on each side.
int wordWidth(const std::string& word, int scale) {
  return static_cast<int>(word.size()) * 6 * scale - scale;
}

// Paints from back to front, each layer over the ones before, so the order of the blocks decides
// what hides what.
Picture makeTitle() {
  Picture pic;
  const int horizon = 118;
  // Sky: deep purple at the top, warm near the horizon.
  for (int y = 0; y < horizon; ++y)
    for (int x = 0; x < 320; ++x) pic.set(x, y, dithered(x, y, 97, 124, double(y) / horizon));
  // Stars in the upper sky.
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 320; ++x) {
      uint32_t h = hash3(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 7);
      // About one pixel in 211 becomes a star. Higher bits of the same hash pick its colour:
      // roughly a third are white, the rest a grey from the letter ramp.
      if (h % 211 == 0) pic.set(x, y, (h >> 8) % 3 == 0 ? col::white : 26);
    }
  // The rising sun behind the hills, a half disc on the horizon.
  const int sunX = 250, sunY = horizon - 24, sunR = 20;
  for (int y = sunY - sunR; y <= sunY + sunR; ++y)
    for (int x = sunX - sunR; x <= sunX + sunR; ++x) {
      int d2 = (x - sunX) * (x - sunX) + (y - sunY) * (y - sunY);
      if (d2 <= sunR * sunR)
        pic.set(x, y, dithered(x, y, 52, 63, 1.0 - double(d2) / (sunR * sunR) * 0.8));
    }
  // Far mountains, slate blue, and nearer hills, darker.
  for (int x = 0; x < 320; ++x) {
    double far = 0;
    double near = 0;
    // Adds four layers of noise, each with half the swing of the one before (28, 14, 7, 3.5) and a
    // finer lattice (16, 8, 4, 2).
    for (int o = 0; o < 4; ++o) {
      int cell = 64 >> o;
      double a = 28.0 / (1 << o);
      // Squeezes 320 columns into the 64 of the noise, so a height holds for five pixels and the
      // ridges look stepped.
      int xi = (x * 64 / 320) % 64;
      far += (valueNoise(xi, o * 3, std::max(cell / 4, 2), 11) - 0.5) * a;
      near += (valueNoise((xi + 17) % 64, o * 5, std::max(cell / 4, 2), 12) - 0.5) * a;
    }
    // The layers add up to at most 26.25 either way, which keeps the far ridge between rows 57 and
    // 110, above the horizon.
    int farTop = static_cast<int>(84 - far);
    // With the smaller swing a hill may end below the horizon row; its loop then draws nothing.
    int nearTop = static_cast<int>(104 - near * 0.6);
    for (int y = farTop; y < horizon; ++y)
      pic.set(x, y, dithered(x, y, 166, 170, double(y - farTop) / 40));
    for (int y = nearTop; y < horizon; ++y) pic.set(x, y, dithered(x, y, 161, 163, double(y - nearTop) / 20));
  }
  // A castle on the near hills at the left.
  auto box = [&](int x1, int y1, int x2, int y2, uint8_t c) {
    // Both corners are included, so the walls that end at row 117 stand directly on the sea, which
    // begins at 118.
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) pic.set(x, y, c);
  };
  box(40, 92, 92, 117, 160);
  box(36, 80, 48, 117, 160);
  box(84, 80, 96, 117, 160);
  box(58, 70, 72, 117, 160);
  // Blocks two pixels wide with gaps of two.
  for (int x = 36; x <= 96; x += 4) box(x, 76, x + 1, 79, 160);   // battlements
  for (int x = 58; x <= 72; x += 4) box(x, 66, x + 1, 69, 160);
  box(63, 80, 66, 84, col::window);
  box(44, 98, 45, 101, col::window);
  box(86, 96, 87, 99, col::window);
  // The sea: dark and calm in front, lit by the sun towards the right.
  for (int y = horizon; y < 200; ++y)
    for (int x = 0; x < 320; ++x) pic.set(x, y, dithered(x, y, 68, 64, double(y - horizon) / 60));
  // A second pass adds glints over the finished water and leaves the rectangle from column 92 to
  // 228 and row 140 to 190 plain.
  for (int y = horizon; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      bool calm = x >= 92 && x <= 228 && y >= 140 && y <= 190;
      if (calm) continue;
      // Dividing x by 6 gives six neighbouring pixels the same hash, so a glint is a short dash on
      // one row.
      uint32_t h = hash3(static_cast<uint32_t>(x / 6), static_cast<uint32_t>(y), 21);
      // The sun's reflection narrows towards the viewer: it reaches 25 columns to each side at the
      // horizon and 12 in the last row.
      int nearSun = std::abs(x - sunX) < 26 - (y - horizon) / 6;
      if (nearSun && h % 3 != 0)
        pic.set(x, y, static_cast<uint8_t>(53 + h % 8));
      else if (h % 23 == 0)
        pic.set(x, y, static_cast<uint8_t>(72 + h % 5));
    }
  // The name of the demo.
  const std::string name = "ISLE OF DAWN";
  drawWord(pic, name, (320 - wordWidth(name, 4)) / 2, 18, 4);
  const std::string sub = "DEMO";
  drawWord(pic, sub, (320 - wordWidth(sub, 2)) / 2, 54, 2);
  return pic;
}

// ---------------------------------------------------------------- tiles

struct Tile {
  // Index 0 is the transparent colour, so a pixel that is not set lets the ground show through.
  // Drawing outside the tile is dropped, which many of the shapes below rely on.
  std::array<uint8_t, 256> px{};
  void set(int x, int y, uint8_t c) {
    if (x >= 0 && x < 16 && y >= 0 && y < 16) px[y * 16 + x] = c;
  }
};

// Textured ground: shades first..last spread by a hash.
Tile ground(int first, int last, uint32_t seed) {
  Tile t;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t h = hash3(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed);
      int span = last - first + 1;
      // One pixel in seven takes the last shade as a highlight, and the others share the remaining
      // ones. For 195 to 198 the span is 4, so the common pixels get 195 to 197. The maximum
      // avoids a modulo by zero when first equals last.
      t.set(x, y, static_cast<uint8_t>(first + (h % 7 == 0 ? span - 1 : h % std::max(1, span - 1))));
    }
  return t;
}

Tile waterFrame(int frame) {
  Tile t;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t h = hash3(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 3);
      uint8_t c = static_cast<uint8_t>(col::water + 5 + h % 3);
      // Wave crests drift to the right, one frame every third of the tile.
      int wx = (x - frame * 5 + 32 + (y / 4) * 7) % 16;
      // Crests lie on every fourth row, four pixels long and brighter to the right. In the top
      // band they start at column 0, 5 and 10 in frames 0, 1 and 2; each band below is shifted so
      // they do not line up. The 32 above keeps the sum positive before the modulo.
      if (y % 4 == 1 && wx < 4) c = static_cast<uint8_t>(col::water + 12 + wx);
      if (y % 4 == 2 && wx >= 1 && wx < 3) c = static_cast<uint8_t>(col::water + 9);
      t.set(x, y, c);
    }
  return t;
}

// A mountain: a triangle lit from the left, optionally capped with snow.
Tile mountain(int variant, bool snowy) {
  Tile t = ground(col::grass + 1, col::grass + 3, 40 + variant);
  // Variants 0 to 3 shift the peak between columns 6 and 9 and rows 1 and 3, so neighbouring
  // mountains differ.
  int peakX = 6 + variant % 4, peakY = 1 + variant % 3;
  for (int y = peakY; y < 16; ++y) {
    // Half the width grows from 1 at the peak to 8 at the foot. Near the sides that runs over the
    // edge, where set drops it.
    int half = (y - peakY) * 8 / (16 - peakY) + 1;
    for (int x = peakX - half; x <= peakX + half; ++x) {
      uint32_t h = hash3(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 50 + variant);
      uint8_t c = x < peakX ? static_cast<uint8_t>(col::rock + 4 + h % 3)
                            : static_cast<uint8_t>(col::rock + 1 + h % 2);
      // The cap covers the first four rows from the peak and keeps the bright left side.
      if (snowy && y < peakY + 4) c = x < peakX ? col::snow + 3 : col::snow;
      t.set(x, y, c);
    }
  }
  return t;
}

Tile forestTile(int variant) {
  Tile t = ground(col::forest, col::forest + 1, 60 + variant);
  // Three pines: dark, mid and light rows of a cone, a trunk below.
  const int xs[3] = {3 + variant % 2, 9, 13 - variant % 2};
  const int ys[3] = {2, 6 + variant % 3, 1 + variant % 2};
  for (int k = 0; k < 3; ++k) {
    // The cone widens every second row: since -r / 2 rounds towards zero, the seven rows are 1, 1,
    // 3, 3, 5, 5 and 7 pixels wide.
    for (int r = 0; r < 7; ++r)
      for (int dx = -r / 2; dx <= r / 2; ++dx)
        t.set(xs[k] + dx, ys[k] + r, dx < 0 ? col::forest + 3 : col::forest + 2);
    t.set(xs[k], ys[k] + 7, col::trunk);
  }
  return t;
}

Tile boulders(int variant) {
  Tile t = ground(col::grass + 2, col::grass + 4, 70 + variant);
  const int cx[2] = {4 + variant, 11 - variant / 2};
  const int cy[2] = {5 + variant % 2, 11};
  for (int k = 0; k < 2; ++k)
    for (int y = -3; y <= 3; ++y)
      for (int x = -4; x <= 4; ++x)
        if (x * x * 9 + y * y * 16 <= 144)
          t.set(cx[k] + x, cy[k] + y, static_cast<uint8_t>(col::rock + (x + y < 0 ? 5 : 2)));
  return t;
}

// Rocks standing in the sea: transparent around them, so the waves show.
Tile reef(int variant) {
  Tile t;
  for (int k = 0; k < 3; ++k) {
    // Multiplying by different steps scatters the three rocks. The middle stays between column 3
    // and 13 and row 3 and 12, so a rock itself is not cut off.
    int cx = 3 + (k * 5 + variant * 3) % 11, cy = 3 + (k * 7 + variant * 5) % 10;
    for (int y = -2; y <= 2; ++y)
      for (int x = -2; x <= 2; ++x)
        if (x * x + y * y <= 5)
          t.set(cx + x, cy + y, static_cast<uint8_t>(col::rock + (x + y < 0 ? 4 : 1)));
    // A pixel of light water on each side of the rock serves as foam.
    t.set(cx - 3, cy + 2, col::water + 20);
    t.set(cx + 3, cy + 2, col::water + 20);
  }
  return t;
}

Tile grassTile(int variant) {
  Tile t = ground(col::grass + 3, col::grass + 6, 80 + variant);
  for (int k = 0; k < 10 + variant * 2; ++k) {
    uint32_t h = hash3(static_cast<uint32_t>(k), static_cast<uint32_t>(variant), 81);
    // The row stops at 14 to leave room for the dark pixel under each blade.
    int x = h % 16, y = (h >> 8) % 15;
    // Variant 1 gets yellow and white dots instead of blades.
    if (variant == 1) {
      t.set(x, y, (h >> 16) % 2 ? col::window : col::white);
    } else {
      t.set(x, y, col::grass + 7);
      t.set(x, y + 1, col::grass + 1);
    }
  }
  return t;
}

Tile sandTile(int variant) {
  Tile t = ground(col::sand + 2, col::sand + 5, 90 + variant);
  // Variants 0 and 5 fall through to plain sand, but their grain differs because the seed above
  // uses the full number.
  switch (variant % 5) {
    case 1:  // dunes
      for (int x = 0; x < 16; ++x) {
        // The line goes from row 6 at both edges to row 9 in the middle, so neighbouring dune
        // tiles join.
        int y = 6 + (x < 8 ? x / 2 : (15 - x) / 2);
        t.set(x, y, col::sand + 7);
        t.set(x, y + 1, col::sand);
        t.set((x + 8) % 16, y + 6 - 6 * (y > 9), col::sand + 1);
      }
      break;
    case 2:  // a cactus
      for (int y = 3; y < 14; ++y) t.set(7, y, col::cactus), t.set(8, y, col::cactus);
      for (int y = 6; y < 9; ++y) t.set(4, y, col::cactus), t.set(11, y - 2, col::cactus);
      t.set(5, 9, col::cactus), t.set(6, 9, col::cactus), t.set(9, 7, col::cactus),
          t.set(10, 7, col::cactus);
      break;
    case 3:  // stones in the sand
      for (int k = 0; k < 5; ++k) {
        uint32_t h = hash3(static_cast<uint32_t>(k), 3, 91);
        // Staying in 1 to 13 leaves room for the pixels to the right and below.
        int x = 1 + h % 13, y = 1 + (h >> 8) % 13;
        t.set(x, y, col::rock + 5), t.set(x + 1, y, col::rock + 3), t.set(x, y + 1, col::rock + 2);
      }
      break;
    case 4:  // dry scrub
      for (int k = 0; k < 4; ++k) {
        uint32_t h = hash3(static_cast<uint32_t>(k), 4, 92);
        // Here the margin is on the left and above, because the twigs reach one pixel sideways and
        // two up.
        int x = 2 + h % 11, y = 3 + (h >> 8) % 10;
        t.set(x, y, col::dirt + 1), t.set(x - 1, y - 1, col::dirt), t.set(x + 1, y - 1, col::dirt),
            t.set(x, y - 2, col::dirt + 2);
      }
      break;
    default:
      break;
  }
  return t;
}

Tile crackedGround() {
  Tile t = ground(col::dirt + 2, col::dirt + 4, 95);
  // Since 5 and 3 have no factor in common with 16, the first crack puts one dark pixel in each
  // column and the second one in each row.
  for (int k = 0; k < 16; ++k) {
    t.set(k, (k * 5) % 16, col::dirt);
    t.set((k * 3 + 4) % 16, k, col::dirt);
  }
  return t;
}

Tile road(int variant) {
  Tile t = ground(col::grass + 3, col::grass + 5, 100 + variant);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Variant 0 is the crossing, 1 runs left to right, and 2 runs up and down. The strips are
      // six pixels wide and reach the tile's edge, so the road goes on in the next cell.
      bool h = y >= 5 && y <= 10, v = x >= 5 && x <= 10;
      bool on = variant == 0 ? (h || v) : variant == 1 ? h : v;
      if (on) {
        uint32_t r = hash3(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 101);
        t.set(x, y, static_cast<uint8_t>(col::dirt + 4 + r % 3));
      }
    }
  return t;
}

// Planks over the water; the water shows at both sides.
Tile bridge() {
  Tile t;
  // Rows 3 to 12 hold the planks, with a darker joint at every fourth column. The rows above and
  // below stay transparent.
  for (int y = 3; y <= 12; ++y)
    for (int x = 0; x < 16; ++x) t.set(x, y, x % 4 == 3 ? col::trunk : col::door);
  for (int x = 0; x < 16; ++x) t.set(x, 3, col::leather), t.set(x, 12, col::leather);
  return t;
}

Tile caveEntrance() {
  Tile t = mountain(1, false);
  for (int y = 8; y < 16; ++y)
    for (int x = 4; x <= 11; ++x) {
      // Doubled coordinates put the middle of the arch between columns 7 and 8. A squared distance
      // under 80 is the dark opening, about four and a half pixels in radius, and the next band up
      // to 110 is its rim.
      int dx = 2 * x - 15, dy = 2 * (y - 16);
      if (dx * dx + dy * dy < 80) t.set(x, y, col::cave);
      else if (dx * dx + dy * dy < 110) t.set(x, y, col::rock + 1);
    }
  return t;
}

Tile village(int variant) {
  Tile t = ground(col::grass + 3, col::grass + 5, 110 + variant);
  // The point given is the left end of the ridge. Four roof rows widen by a pixel on each side,
  // then four wall rows of nine pixels follow, the first two of them in shade.
  auto house = [&](int x0, int y0) {
    for (int y = 0; y < 4; ++y)
      for (int x = -y; x <= 4 + y; ++x) t.set(x0 + x, y0 + y, static_cast<uint8_t>(col::roof + 5 - y));
    for (int y = 4; y < 8; ++y)
      for (int x = -2; x <= 6; ++x) t.set(x0 + x, y0 + y, x < 0 ? col::stoneShade : col::stone);
    t.set(x0 + 2, y0 + 6, col::door), t.set(x0 + 2, y0 + 7, col::door);
    t.set(x0 + 4, y0 + 5, col::window);
  };
  house(3, 1);
  // Drawn second, so this house stands in front of the first. Its roof runs one column over the
  // edge and is cut there.
  if (variant == 0) house(9, 7);
  return t;
}

Tile castle() {
  Tile t = ground(col::grass + 3, col::grass + 5, 120);
  // Later strokes cover earlier ones: the tower goes over the wall, and door and windows come
  // last.
  for (int y = 4; y < 15; ++y)
    for (int x = 2; x < 14; ++x) t.set(x, y, x < 5 ? col::stoneShade : col::stone);
  for (int x = 2; x < 14; x += 3) t.set(x, 3, col::stone), t.set(x + 1, 3, col::stone);
  for (int y = 0; y < 5; ++y) t.set(7, y, col::stone), t.set(8, y, col::stoneShade);
  t.set(9, 0, col::cape), t.set(10, 0, col::cape), t.set(9, 1, col::cape);
  for (int y = 10; y < 15; ++y) t.set(7, y, col::door), t.set(8, y, col::door);
  t.set(4, 7, col::window), t.set(11, 7, col::window);
  return t;
}

// The hero, by hand: '.' is transparent. Side view faces right.
const char* const heroSideStand[16] = {
    "................", "......hhhh......", ".....hhhhhh.....", ".....hhhsss.....",
    ".....hhssess....", ".....hsssss.....", "......sSSS......", ".....cttTTT.....",
    "....cctTTTTs....", "....cctTTTTs....", "....cctbbbbs....", ".....ctTTTT.....",
    "......tt.tt.....", "......tt.tt.....", "......bb.bb.....", "......bbb.bbb...",
};
// Rows 0 to 11 are the same as in the standing picture and just the legs differ, so head and body
// hold still when the two alternate. A row needs exactly 16 characters, because hero reads 16 from
// each.
const char* const heroSideWalk[16] = {
    "................", "......hhhh......", ".....hhhhhh.....", ".....hhhsss.....",
    ".....hhssess....", ".....hsssss.....", "......sSSS......", ".....cttTTT.....",
    "....cctTTTTs....", "....cctTTTTs....", "....cctbbbbs....", ".....ctTTTT.....",
    ".....tt...tt....", "....tt.....tt...", "....bb.....bb...", "...bbb.....bbb..",
};
const char* const heroDownStand[16] = {
    "................", "......hhhh......", ".....hhhhhh.....", ".....hssssh.....",
    ".....sessesS....", ".....ssssss.....", "......sSSs......", "....cTTTTTtc....",
    "...cTTTTTTttc...", "...sTTTTTTtts...", "...sTbbbbbbts...", "....TTTTTttt....",
    ".....tt..tt.....", ".....tt..tt.....", ".....bb..bb.....", "....bbb..bbb....",
};
// Here too just the last four rows differ from the standing picture.
const char* const heroDownWalk[16] = {
    "................", "......hhhh......", ".....hhhhhh.....", ".....hssssh.....",
    ".....sessesS....", ".....ssssss.....", "......sSSs......", "....cTTTTTtc....",
    "...cTTTTTTttc...", "...sTTTTTTtts...", "...sTbbbbbbts...", "....TTTTTttt....",
    ".....tt...tt....", ".....tt....tt...", ".....bb....bb...", "....bbb.........",
};
const char* const heroUpStand[16] = {
    "................", "......hhhh......", ".....hhhhhh.....", ".....hhhhhh.....",
    ".....hhhhhh.....", ".....Shhhhs.....", "......sSSs......", "....cccccccc....",
    "...scccccccccs..", "...scccccccccs..", "...sccbbbbccs...", "....cccccccc....",
    ".....tt..tt.....", ".....tt..tt.....", ".....bb..bb.....", "....bbb..bbb....",
};
// As before, the step is in the last four rows, this time with the other foot lifted.
const char* const heroUpWalk[16] = {
    "................", "......hhhh......", ".....hhhhhh.....", ".....hhhhhh.....",
    ".....hhhhhh.....", ".....Shhhhs.....", "......sSSs......", "....cccccccc....",
    "...scccccccccs..", "...scccccccccs..", "...sccbbbbccs...", "....cccccccc....",
    "....tt....tt....", "....tt.....tt...", "....bb.....bb...", ".........bbb....",
};

Tile hero(const char* const rows[16], bool mirrored) {
  Tile t;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Mirroring reads the row backwards, which turns the side view to the left without a second
      // drawing.
      char ch = rows[y][mirrored ? 15 - x : x];
      uint8_t c = 0;
      switch (ch) {
        case 'h': c = col::hair; break;
        case 's': c = col::skin; break;
        case 'S': c = col::skinShade; break;
        case 'e': c = col::eye; break;
        case 't': c = col::tunic; break;
        case 'T': c = col::tunicLight; break;
        case 'b': c = col::leather; break;
        case 'c': c = col::cape; break;
        default: c = 0; break;
      }
      t.set(x, y, c);
    }
  return t;
}

// Slot n of the tile sheet.
Tile tilePicture(int n) {
  // Slots 3 to 6 are the hero's step facing right, left, up and down, and 7 to 10 the standing
  // pictures in the same order. The terrain numbers further down must agree with what makeWorld
  // puts into the map.
  switch (n) {
    case 0: case 1: case 2: return waterFrame(n);
    case 3: return hero(heroSideWalk, false);
    case 4: return hero(heroSideWalk, true);
    case 5: return hero(heroUpWalk, false);
    case 6: return hero(heroDownWalk, false);
    case 7: return hero(heroSideStand, false);
    case 8: return hero(heroSideStand, true);
    case 9: return hero(heroUpStand, false);
    case 10: return hero(heroDownStand, false);
    default: break;
  }
  // Works as a ladder: each test relies on the smaller numbers having returned already. Slot 20
  // passes the first two and becomes forestTile(1).
  if (n <= 14) return mountain(n - 11, false);
  if (n <= 18) return mountain(n - 15, true);
  if (n <= 22) return forestTile(n - 19);
  if (n <= 26) return boulders(n - 23);
  if (n <= 30) return reef(n - 27);
  if (n <= 33) return grassTile(n - 31);
  if (n <= 39) return sandTile(n - 34);
  if (n == 40) return crackedGround();
  // Fills 41 to 50 with grass at odd numbers and sand at even ones: 42 gives sandTile(2), the
  // cactus, and 43 gives grassTile(1), the flowers.
  if (n <= 50) return n % 2 ? grassTile(n % 3) : sandTile(n % 5);
  switch (n) {
    case 51: return road(0);
    case 52: return bridge();
    case 53: return caveEntrance();
    case 54: return village(0);
    case 55: return castle();
    case 56: return road(1);
    case 57: return road(2);
    // Slots 58 to 63 share this picture, so no slot of the sheet is left empty.
    default: return village(1);
  }
}

Bytes tileSheet() {
  // A slot has 264 bytes: four of header, 256 pixels and four that stay zero. The 64 slots make
  // 16896 bytes.
  Bytes sheet(64 * 264, 0);
  for (int n = 0; n < 64; ++n) {
    uint8_t* s = sheet.data() + n * 264;
    s[0] = 128;  // width 16 x 8
    s[2] = 16;
    Tile t = tilePicture(n);
    std::copy(t.px.begin(), t.px.end(), s + 4);
  }
  return sheet;
}

// ---------------------------------------------------------------- world

struct Place {
  // Map coordinates, column first.
  int x, y;
};

// Where the demo's story happens; the tour walks right and down from start.
constexpr Place startCell{24, 30};
// Lies at the end of the side road that makeWorld carves along row 36.
constexpr Place savedCell{33, 36};
// The map, the link table and the village script all read this one list, so they agree on where a
// village is. An exit must be a neighbouring walkable cell without a link of its own; here each is
// the end of a carved road.
struct Village {
  const char* record;  // the link record, padded with blanks to 12
  Place cell, exit;
};
const Village villages[] = {
    {"village1", {40, 19}, {40, 20}},
    {"village2", {27, 45}, {27, 44}},
    {"village3", {17, 30}, {18, 30}},
};
constexpr Place caveCell{36, 23};  // 53; the desert cell below it holds 40

struct World {
  std::array<int16_t, 4096> cell{};
  // Wraps at the edges: column -1 is 63 and column 64 is 0. That holds for coordinates from -64
  // upwards.
  int16_t& at(int x, int y) { return cell[((y + 64) % 64) * 64 + (x + 64) % 64]; }
};

World makeWorld() {
  // The steps build on each other: terrain first, then roads over it, then the road pictures, and
  // last the villages, castle and cave, which would be lost if terrain or roads were written after
  // them.
  World w;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      double dx = (x - 31.5) / 26.0, dy = (y - 31.5) / 24.0;
      // Distance from the island's middle, scaled to an ellipse: 1 at the centre, 0 at 26 columns
      // or 24 rows away, and negative beyond that.
      double fall = 1.0 - std::sqrt(dx * dx + dy * dy);
      // The weights add up to 1, so n stays in 0 to 1 and can shift the height by at most 0.4
      // either way, which makes the coast ragged.
      double n = valueNoise(x, y, 16, 1) * 0.6 + valueNoise(x, y, 8, 2) * 0.3 +
                 valueNoise(x, y, 4, 3) * 0.1;
      double e = fall * 0.95 + (n - 0.5) * 0.8;
      // The position terms make the land drier towards the bottom right, by up to about 0.39 for
      // each axis.
      double dry = valueNoise(x, y, 16, 4) + (x - 32) / 80.0 + (y - 32) / 80.0;
      uint32_t h = hash3(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 5);
      int16_t t;
      // Three cells of sea on every side, so land does not meet the edge where the map wraps.
      bool border = x < 3 || y < 3 || x > 60 || y > 60;
      // The tests go from sea to peaks, then beach, desert, wood and grass, and the first match
      // wins. With n = 0.5 a cell at fall 0.9 has e = 0.855 and is snowy, while fall 0.5 gives
      // 0.475 and leaves the choice to dryness and the wood noise.
      if (border || e < 0.12) {
        t = static_cast<int16_t>(h % 4 == 0 ? 1 : 0);
        // Reefs stand just in the shallows near the coast, about one cell in 17.
        if (!border && e > 0.06 && h % 17 == 0) t = static_cast<int16_t>(27 + h % 4);
      } else if (e > 0.8) {
        t = static_cast<int16_t>(15 + h % 4);
      } else if (e > 0.64) {
        t = static_cast<int16_t>(11 + h % 4);
      } else if (e < 0.17) {
        t = 34;  // beach
      } else if (dry > 0.78) {
        // Plain sand is listed twice, so it comes up in a third of the desert.
        const int16_t desert[6] = {34, 34, 35, 36, 37, 38};
        t = desert[h % 6];
      } else if (valueNoise(x, y, 8, 6) > 0.68) {
        // About one cell in five of the woods holds boulders instead of trees.
        t = static_cast<int16_t>(h % 5 == 0 ? 23 + h % 4 : 19 + h % 4);
      } else {
        t = 31;
      }
      w.at(x, y) = t;
    }
  // Roads, carved straight through whatever lies there; over water, bridges.
  auto carve = [&](Place a, Place b) {
    // Goes along x until the column fits and then along y, so a slanting pair of points would give
    // a corner. Both end cells are carved.
    int x = a.x, y = a.y;
    while (true) {
      int16_t& c = w.at(x, y);
      // Since c is a reference, the old value decides between bridge and road before it is
      // overwritten: 0, 1 and the reefs 27 to 30 become a bridge.
      c = static_cast<int16_t>(c <= 1 || (c >= 27 && c <= 30) ? 52 : 51);
      if (x == b.x && y == b.y) break;
      if (x != b.x) x += x < b.x ? 1 : -1;
      else y += y < b.y ? 1 : -1;
    }
  };
  carve({18, 30}, {40, 30});
  carve({27, 30}, {27, 44});
  carve({40, 30}, {40, 20});
  carve({27, 36}, {33, 36});
  carve({36, 30}, {36, 25});
  // Long roads of one direction get the straight pictures.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      if (w.at(x, y) != 51) continue;
      // Accepts 56 and 57 as well, because the scan may already have changed the neighbour above
      // or to the left. Were 51 alone accepted, a straight road would break up as the scan moves
      // along.
      auto isWay = [&](int cx, int cy) { int16_t v = w.at(cx, cy); return v >= 51 && v != 53; };
      bool horiz = isWay(x - 1, y) || isWay(x + 1, y);
      bool vert = isWay(x, y - 1) || isWay(x, y + 1);
      // A cell with neighbours in both directions keeps 51, the crossing, and so do corners.
      if (horiz && !vert) w.at(x, y) = 56;
      if (vert && !horiz) w.at(x, y) = 57;
    }
  for (const Village& v : villages) w.at(v.cell.x, v.cell.y) = 54;
  w.at(23, 29) = 55;  // the castle beside the start
  // The cave in the hills, desert before it: a cave battle ground.
  w.at(caveCell.x, caveCell.y) = 53;
  w.at(caveCell.x, caveCell.y + 1) = 40;
  // The step of 2 leaves out the cave itself: mountains go into columns 35 and 37.
  for (int x = caveCell.x - 1; x <= caveCell.x + 1; x += 2) w.at(x, caveCell.y) = 12;
  return w;
}

// Two bytes a cell, low byte first, row by row: 8192 bytes.
Bytes mapData(const World& w) {
  Bytes out;
  for (int16_t v : w.cell) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return out;
}

Bytes linkTable() {
  // Each cell has a record of 12 bytes, and blanks mean there is no link. The record of village1
  // at (40, 19) is number 64 * 19 + 40 = 1256 and starts at byte 15072.
  Bytes records(4096 * 12, ' ');
  for (const Village& v : villages) {
    std::string r = v.record;
    r.resize(12, ' ');
    std::copy(r.begin(), r.end(), records.begin() + 12 * (64 * v.cell.y + v.cell.x));
  }
  return imageFile(records);
}

// ---------------------------------------------------------------- records

std::string padded(const std::string& text, std::size_t width) {
  // Pads but does not cut: text longer than the width stays whole.
  std::string s = text;
  s.resize(std::max(width, s.size()), ' ');
  return s;
}

// A player record: values at the columns the game reads them from.
std::vector<std::string> playerRecord(const std::string& name, int level, int hp, int hpMax,
                                      int mp, int mpMax, int panel, int face, int shadow,
                                      int gamedist, Place at) {
  // Numbers start right after their label and are filled with blanks on the right: "  hp = " is
  // seven characters, so 58 starts in column 8 and blanks fill it up to 11. Changing a label, even
  // its leading blanks, moves the value away from its column.
  auto num = [](int v, std::size_t width) { return padded(std::to_string(v), width); };
  return {
      "nam " + name,                        // columns 5-14
      "  level = " + num(level, 2),         // columns 11-12
      "  hp = " + num(hp, 4),               // columns 8-11
      "  maxhp = " + num(hpMax, 4),         // columns 11-14
      "  mp = " + num(mp, 3),               // columns 8-10
      "  maxmp = " + num(mpMax, 3),         // columns 11-13
      "  str = " + std::to_string(4 + level),
      "  def = " + std::to_string(3 + level),
      "  agi = " + std::to_string(5 + level / 2),
      "  exp = " + std::to_string(level * level * 40),
      "  gold = " + std::to_string(level * 35),
      "  weapon = " + std::to_string(level > 3 ? 2 : 1),
      "  armour = " + std::to_string(level > 5 ? 2 : 1),
      "  items = 0",
      " pan = " + std::to_string(panel),     // column 8
      "  face = " + std::to_string(face),    // column 10
      "  shadow = " + std::to_string(shadow),  // column 12
      "  gamedist = " + std::to_string(gamedist),  // column 14
      "  mapx = " + num(at.x, 2),           // columns 10-11
      "  mapy = " + num(at.y, 2),           // columns 10-11
  };
}

// ---------------------------------------------------------------- siblings

const char cinemaProgram[] =
    "#!/bin/sh\n"
    "# Stands in for the intro scene program (\"cinema 1\" to \"cinema 7\").\n"
    "# The demo has no scenes: each one ends at once.\n"
    "exit 0\n";

// Changes to its own directory first, so temp.loc lands beside the script wherever it was started
// from. The doubled backslashes leave the escapes for the shell's printf to turn into CR LF.
const char fightProgram[] =
    "#!/bin/sh\n"
    "# Stands in for the battle program; $1 names the backdrop (fight\\grass1 ...).\n"
    "# Every battle is won at once: \"Won\" as the first item of temp.loc.\n"
    "cd \"$(dirname \"$0\")\" || exit 1\n"
    "printf 'Won\\r\\n' > temp.loc\n";

// Builds the shell's case list from the villages table, so the exits follow when a village is
// moved.
std::string villagesProgram() {
  std::string s =
      "#!/bin/sh\n"
      "# Stands in for the village program. $1 is the cell's link record (its\n"
      "# trailing blanks may be gone). The answer in temp.loc is one line of\n"
      "# eight blanks, then the column and row where the player leaves the\n"
      "# village, two digits each: a cell beside the village that is no link.\n"
      "cd \"$(dirname \"$0\")\" || exit 1\n"
      "case \"$1\" in\n";
  char buf[96];
  for (const Village& v : villages) {
    // The star after the name matches a record with or without its padding. Coordinates are two
    // digits each without a separator: (40, 20) becomes 4020.
    std::snprintf(buf, sizeof buf, "  %s*) leave=%02d%02d ;;\n", v.record, v.exit.x, v.exit.y);
    s += buf;
  }
  // An unknown record leads back to the start cell. This entry must come last, since the shell
  // takes the first pattern that fits.
  std::snprintf(buf, sizeof buf, "  *) leave=%02d%02d ;;\n", startCell.x, startCell.y);
  s += buf;
  // Appended as plain text and not through snprintf, so the %s reaches the script for the shell's
  // printf.
  s +=
      "esac\n"
      "printf '        %s\\r\\n' \"$leave\" > temp.loc\n";
  return s;
}

const char statsProgram[] =
    "#!/bin/sh\n"
    "# Stands in for the status screen. temp.loc holds the player's column and\n"
    "# row. The demo has no status screen: it answers \"quit\", so Esc on the\n"
    "# map leaves the game and the title shows again.\n"
    "cd \"$(dirname \"$0\")\" || exit 1\n"
    "printf 'quit\\r\\n' > temp.loc\n";

// The folders come first because the writers do not create them. Existing files of the same names
// are replaced, others in OUTDIR are left alone.
void makeDemo(const fs::path& out) {
  makeFolder(out);
  for (const char* sub : {"palettes", "graphics", "map", "saves"}) makeFolder(out / sub);

  writeBytes(out / "palettes" / "rpg.pal", imageFile(paletteData(makePalette())));
  writeBytes(out / "graphics" / "kv.pic", imageFile(makeTitle().px));
  World world = makeWorld();
  writeBytes(out / "map" / "rpg.map", imageFile(mapData(world)));
  writeBytes(out / "map" / "rpg.pmp", imageFile(tileSheet()));
  writeBytes(out / "map" / "rpg.lnk", linkTable());

  writeText(out / "saves" / "start.nfo",
            crlf(playerRecord("Wren", 1, 24, 24, 6, 6, 0, 0, 0, 0, startCell)));
  writeText(out / "saves" / "1.sav",
            crlf(playerRecord("Aldric", 7, 58, 71, 14, 22, 3, 0, 1, 1, savedCell)));
  // An unused slot is a file with this one line, not a full player record.
  writeText(out / "saves" / "2.sav", crlf({"Empty"}));
  writeText(out / "saves" / "3.sav", crlf({"Empty"}));

  writeProgram(out / "cinema", cinemaProgram);
  writeProgram(out / "fight", fightProgram);
  writeProgram(out / "villages", villagesProgram());
  writeProgram(out / "stats", statsProgram);
}

}  // namespace

int main(int argc, char** argv) {
  // An empty name is turned away as well as a wrong count, with status 2; a failed write gives 1.
  if (argc != 2 || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: makedemo OUTDIR\n  writes the demo game directory OUTDIR\n");
    return 2;
  }
  try {
    makeDemo(argv[1]);
  } catch (const WriteError& e) {
    std::fprintf(stderr, "makedemo: %s\n", e.message.c_str());
    return 1;
  }
  return 0;
}
