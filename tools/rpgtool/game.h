// A game directory read as the program reads it: its files found by the
// game's own lookup and loaded into the program's blocks, for the picture
// of the whole world and the check (check.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "os/files/gamefiles.h"
#include "tools/rpgtool/forms.h"

class BareMachine;

namespace rpgtool {

// The whole world, 1024 x 1024 RGB: each cell as the map view draws it
// (base tile frame 0, then the map tile over it when the value is above
// 10), through the game's palette. Fails like the program on bad files.
struct WorldPicture {
  Bytes rgb;  // 1024 x 1024 x 3
  std::vector<std::string> inputs;  // the files read, as named in messages
};
WorldPicture drawWorld(const std::string& gameDir);

// The tile sheet as a legend: 8 x 8 boxes of legendBoxWidth x
// legendBoxHeight, tile v in box (v % 8, v / 8), drawn twice its size over
// the base tile at (legendTileX, legendTileY) of its box, with its number
// and what a cell of that value means in the ROM font beside it from
// legendTextX, two lines of 8 pixels.
constexpr int legendBoxWidth = 176, legendBoxHeight = 40, legendTileX = 4, legendTileY = 4, legendTextX = 44,
              legendTextY = 8;
struct LegendPicture {
  int width = 8 * legendBoxWidth, height = 8 * legendBoxHeight;
  Bytes rgb;
  std::vector<std::string> inputs;
};
LegendPicture drawLegend(const std::string& gameDir);
// The two lines of text beside tile v.
std::vector<std::string> legendLines(int v);

// ---- the pieces the check shares

// A game file as the program finds it: its DOS name, the path named in
// messages, and its bytes as far as they are read, with its whole length
// (or why it could not be read).
struct FoundFile {
  std::string dosName;
  std::string shown;
  PathStatus status = PathStatus::missing;
  std::optional<Bytes> bytes;
  uint64_t size = 0;
  std::string readError;
};

// The longest an image file can be: its header and the longest data part
// its 16-bit length can give. A longer one is refused before it is read.
constexpr std::size_t largestImageFile = imageHeaderBytes + 65535;
// The most of a record file read to know it can be read: the program reads
// its lines itself.
constexpr std::size_t recordPrefixBytes = 4096;

// Why dir cannot be a game directory ("no such folder", "a regular file,
// not a folder"), or "" when it is a folder.
std::string notAGameFolder(const std::string& dir);
// Makes m the machine and dir the game directory of a clean program.
void useGame(const std::string& dir, BareMachine& m);
// An image file: at most largestImageFile bytes, a longer file refused.
FoundFile findImageFile(const std::string& dir, const std::string& dosName);
// Any other game file: its first most bytes.
FoundFile findGameFile(const std::string& dir, const std::string& dosName, std::size_t most);
// Why the bytes after an image file's data part are there, or "" when
// there are none.
std::string bytesAfterData(const FoundFile& f);
// A host path below the game directory, named from the directory as given.
std::string asGiven(const std::string& dir, const std::string& hostPath);
std::string slashed(std::string dosName);  // '\' to '/'
// Why an image file cannot be loaded into a block of this size, or "".
std::string loadFault(const Bytes& b, std::size_t block);

}  // namespace rpgtool
