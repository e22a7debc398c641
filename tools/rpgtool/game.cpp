/*
 * Finds and reads game files through the program's own path lookup, judges whether they would
 * load, and draws the world map and a legend of the tiles from them. A lookup gives a FoundFile
 * that holds the bytes or the reason there are none; loadBlock turns it into a block of fixed size
 * or throws a Failure, and the drawing code works on those blocks. The lookups depend on the
 * shared machine and game directory, which useGame sets and whoever called it must clear with
 * setMachine(nullptr).
 */
#include "tools/rpgtool/game.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "hosts/bare_machine.h"
#include "pc/machine.h"
#include "pc/romfont.h"
#include "world/cells.h"
#include "world/encounters.h"
#include "rt/state.h"
#include "tools/rpgtool/tree.h"

namespace rpgtool {

std::string slashed(std::string dos) {
  std::replace(dos.begin(), dos.end(), '\\', '/');
  return dos;
}

std::string asGiven(const std::string& dir, const std::string& hostPath) {
  const std::string& root = gameDirectory();
  // Puts the directory as the user typed it in place of the absolute one: with root /games/rpg and
  // dir rpg, /games/rpg/a.pic becomes rpg/a.pic. Comparing with the slash included keeps
  // /games/rpg2 from matching.
  if (hostPath.compare(0, root.size() + 1, root + "/") == 0) return dir + hostPath.substr(root.size());
  return hostPath;
}

namespace {

// Does not throw on a Failure while reading: bytes stays unset and readError says why, so a caller
// must look at status first and then at bytes.
FoundFile find(const std::string& dir, const std::string& dosName, std::size_t most, const char* largest) {
  FoundFile f;
  f.dosName = dosName;
  ResolvedPath r = resolveGameFile(dosName);
  f.status = r.status;
  f.shown = r.status == PathStatus::found ? asGiven(dir, r.hostPath) : dir + "/" + slashed(dosName);
  if (r.status == PathStatus::found) {
    try {
      FilePrefix p = readFilePrefix(r.hostPath, most, largest);
      f.bytes = std::move(p.bytes);
      f.size = p.size;
    } catch (const Failure& e) {
      // Named as the user named the game.
      f.readError = f.shown + e.message.substr(std::min(r.hostPath.size(), e.message.size()));
    }
  }
  return f;
}

}  // namespace

FoundFile findImageFile(const std::string& dir, const std::string& dosName) {
  return find(dir, dosName, largestImageFile, "an image file");
}

FoundFile findGameFile(const std::string& dir, const std::string& dosName, std::size_t most) {
  return find(dir, dosName, most, nullptr);
}

std::string bytesAfterData(const FoundFile& f) {
  if (!f.bytes || !isImageFile(*f.bytes)) return "";
  // Uses the length the header states: a 1010-byte file with a data part of 1000 has used 7 +
  // 1000, which leaves 3 bytes.
  uint64_t used = imageHeaderBytes + parseImageFile(*f.bytes).length;
  if (f.size <= used) return "";
  return std::to_string(f.size - used) + " bytes after its data part, which the game never reads";
}

// An empty string means it loads. A data part longer than the block is reported before a file cut
// short, so a file with both faults gets the first message; a length equal to the block passes.
std::string loadFault(const Bytes& b, std::size_t block) {
  if (!isImageFile(b))
    return "only " + std::to_string(b.size()) + " bytes, shorter than the 7-byte header";
  ImageFile im = parseImageFile(b);
  if (im.length > block)
    return "a data part of " + std::to_string(im.length) + " bytes is longer than the " +
           std::to_string(block) + "-byte block it is loaded into";
  if (im.available < im.length)
    return "shorter than its header says: a data part of " + std::to_string(im.length) +
           " bytes, of which the file holds " + std::to_string(im.available);
  return "";
}

std::string notAGameFolder(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? "no such folder" : std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::string(whatIs(st.st_mode)) + ", not a folder";
  return "";
}

// The machine stays the caller's and must live until setMachine is called again. The directory is
// made absolute and normal because asGiven compares it as a prefix of host paths.
void useGame(const std::string& dir, BareMachine& m) {
  m.keepConsole = true;
  setMachine(&m);
  resetProgramState();
  setGameDirectory(std::filesystem::absolute(dir).lexically_normal().string());
}

namespace {

// The data part of an image file loaded as the program loads it, or a failure.
Bytes loadBlock(const FoundFile& f, std::size_t block) {
  if (f.status != PathStatus::found) fail(f.shown, "missing");
  // readError already begins with the shown name, so it is thrown as it stands instead of going
  // through fail.
  if (!f.bytes) throw Failure{f.readError};
  std::string fault = loadFault(*f.bytes, block);
  if (!fault.empty()) fail(f.shown, fault);
  // The block is zeroed to its full size, so a shorter data part leaves zeros behind it and the
  // drawing code can index the whole block.
  Bytes out(block, 0);
  ImageFile im = parseImageFile(*f.bytes);
  std::copy(im.data.begin(), im.data.end(), out.begin());
  return out;
}

// Sprite put into a square page of side `side`, clipped to it; colour 0 is
// transparent, and pixels beyond the slot's own bytes are not drawn.
void putTile(const uint8_t* sprite, std::size_t avail, int x, int y, Bytes& page, int side) {
  if (avail < 4) return;
  // The first word is the width times 8, the second the height in rows: 128 and 16 make a 16 x 16
  // sprite.
  int w = (sprite[0] | (sprite[1] << 8)) >> 3, h = sprite[2] | (sprite[3] << 8);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      std::size_t i = 4 + static_cast<std::size_t>(r) * w + c;
      // Pixels are read in rising order, so once one lies past the slot the rest do too.
      if (i >= avail) return;
      uint8_t s = sprite[i];
      int px = x + c, py = y + r;
      if (s && px >= 0 && px < side && py >= 0 && py < side)
        page[static_cast<std::size_t>(py) * side + px] = s;
    }
}

// The game's image files, each loaded as the game loads it and its name as
// messages give it added to inputs, in the order asked.
std::vector<Bytes> loadGameBlocks(const std::string& dir,
                                  std::initializer_list<std::pair<const char*, std::size_t>> files,
                                  std::vector<std::string>& inputs) {
  if (std::string why = notAGameFolder(dir); !why.empty()) fail(dir, "not a game directory: " + why);
  BareMachine m;
  useGame(dir, m);
  std::vector<Bytes> blocks;
  for (const auto& file : files) {
    FoundFile f = findImageFile(dir, file.first);
    inputs.push_back(f.shown);
    blocks.push_back(loadBlock(f, file.second));
  }
  // Clears the pointer while the local machine still exists; the blocks are copies and do not need
  // it.
  setMachine(nullptr);
  return blocks;
}

}  // namespace

WorldPicture drawWorld(const std::string& dir) {
  WorldPicture out;
  std::vector<Bytes> blocks = loadGameBlocks(dir,
                                             {{gameFiles::paletteFile, paletteBlockBytes},
                                              {gameFiles::tileMap, tileMapBytes},
                                              {gameFiles::tileSheet, tileSheetBytes}},
                                             out.inputs);
  const Bytes &pal = blocks[0], &map = blocks[1], &sheet = blocks[2];
  constexpr int side = 64 * 16;
  Bytes page(static_cast<std::size_t>(side) * side, 0);
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y) {
      // Slot 0 is the ground under each cell and goes first, because colour 0 of the tile drawn
      // over it lets it show through.
      putTile(sheet.data(), tileSlotBytes, 16 * x, 16 * y, page, side);
      int16_t t = static_cast<int16_t>(map[2 * (64 * y + x)] | (map[2 * (64 * y + x) + 1] << 8));
      // Values 0 to 10, negative ones and those above 63 show the base tile alone; 63 is the last
      // of the 64 slots. Cell (2, 1) is number 66, at bytes 132 and 133.
      if (t > 10 && t <= 63)
        putTile(sheet.data() + tileSlotBytes * static_cast<std::size_t>(t), tileSlotBytes, 16 * x,
                16 * y, page, side);
    }
  out.rgb.resize(page.size() * 3);
  for (std::size_t p = 0; p < page.size(); ++p)
    for (int k = 0; k < 3; ++k)
      out.rgb[3 * p + k] = shownComponent(pal[4 * page[p] + k]);
  return out;
}

// The tests run upwards and each relies on those before it, so 31 to 50 are what remains for the
// battle lines at the end.
std::vector<std::string> legendLines(int v) {
  std::string n = std::to_string(v) + " ";
  if (v <= 2) return {n + "base frame " + std::to_string(v), "cell: base only"};
  if (v <= 6) return {n + "hero walking", "cell: base only"};
  if (v <= lastFigureTile) return {n + "hero standing", "cell: base only"};
  if (v <= 30) return {n + "blocked", ""};
  if (v > 50) return {n + "may enter", ""};
  std::string fight = battleCommandLine(static_cast<int16_t>(v), 0);
  // Keeps what follows the last backslash; with none, rfind gives npos, npos + 1 wraps to 0 and
  // the whole line stays.
  std::string program = fight.empty() ? "no program" : fight.substr(fight.rfind('\\') + 1);
  if (v == 40) program += "/cave1";
  return {n + "enter, battle", program};
}

LegendPicture drawLegend(const std::string& dir) {
  LegendPicture out;
  std::vector<Bytes> blocks = loadGameBlocks(
      dir, {{gameFiles::paletteFile, paletteBlockBytes}, {gameFiles::tileSheet, tileSheetBytes}}, out.inputs);
  const Bytes &pal = blocks[0], &sheet = blocks[1];
  // Starts as an even dark grey, 40 in each component, which remains wherever no tile or text is
  // put.
  out.rgb.assign(static_cast<std::size_t>(out.width) * out.height * 3, 40);
  auto put = [&](int x, int y, const std::array<uint8_t, 3>& c) {
    std::size_t at = 3 * (static_cast<std::size_t>(y) * out.width + x);
    for (int k = 0; k < 3; ++k) out.rgb[at + k] = c[k];
  };
  for (int v = 0; v < 64; ++v) {
    // Eight boxes to a row: value 13 goes to column 5 of row 1.
    int bx = (v % 8) * legendBoxWidth, by = (v / 8) * legendBoxHeight;
    // The tile as the map draws a figure or a cell: over the base tile.
    Bytes page(16 * 16, 0);
    putTile(sheet.data(), tileSlotBytes, 0, 0, page, 16);
    putTile(sheet.data() + tileSlotBytes * static_cast<std::size_t>(v), tileSlotBytes, 0, 0, page, 16);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // Halving x and y doubles the tile to 32 x 32: pixel (31, 5) takes column 15 of row 2.
        const uint8_t* e = pal.data() + 4 * page[static_cast<std::size_t>(y / 2) * 16 + x / 2];
        put(bx + legendTileX + x, by + legendTileY + y, {shownComponent(e[0]), shownComponent(e[1]), shownComponent(e[2])});
      }
    std::vector<std::string> lines = legendLines(v);
    // Text is cut at the right edge of its box: a character whose 8 columns would not fit whole is
    // left out, so it cannot run into the next box.
    for (std::size_t l = 0; l < lines.size(); ++l)
      for (std::size_t i = 0; i < lines[l].size() && legendTextX + 8 * static_cast<int>(i + 1) <= legendBoxWidth; ++i) {
        // A glyph is 8 bytes, one a row with the top bit leftmost; 'A', 65, starts at byte 520.
        // The mask holds the index to 0 to 127.
        const uint8_t* glyph = romFont8x8 + 8 * (static_cast<uint8_t>(lines[l][i]) & 0x7F);
        for (int r = 0; r < 8; ++r)
          for (int c = 0; c < 8; ++c)
            if (glyph[r] & (0x80 >> c))
              put(bx + legendTextX + 8 * static_cast<int>(i) + c, by + legendTextY + 12 * static_cast<int>(l) + r,
                  {255, 255, 255});
      }
  }
  return out;
}

}  // namespace rpgtool
