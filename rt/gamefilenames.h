// The game's own files, named as the game names them (DOS names, see
// os/files/gamefiles.h), and the blocks its image files are loaded into:
// one place for the program, its sibling programs and the tools.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gameFiles {

inline constexpr const char* titlePicture = "graphics\\kv.pic";
// The game's palette as the palette operations name it, without ".pal".
inline constexpr const char* palette = "palettes\\rpg";
inline constexpr const char* paletteFile = "palettes\\rpg.pal";
inline constexpr const char* tileMap = "map\\rpg.map";
inline constexpr const char* tileSheet = "map\\rpg.pmp";
inline constexpr const char* linkTable = "map\\rpg.lnk";
// The folder of the player's records and the save slots, which the game
// and its programs write.
inline constexpr const char* savesFolder = "saves";
// The record of the game being played, 20 lines; a new game copies it from
// the new-game record, a loaded one from its slot.
inline constexpr const char* playerRecord = "saves\\p1.nfo";
inline constexpr const char* newGameRecord = "saves\\start.nfo";
constexpr int recordLines = 20;
// The file through which the sibling programs answer the game.
inline constexpr const char* handOff = "temp.loc";

// The save slots 1 to slots: "saves\1.sav" ...
constexpr int slots = 3;
inline std::string slotFile(int slot) {
  return std::string(savesFolder) + "\\" + static_cast<char>('0' + slot) + ".sav";
}

// What a player's saves are: the files the game and its programs write,
// and the most bytes one of them can hold that its readers take (the
// programs read a record's first MiB, and the player's folder copies no
// larger file: the player's state follows the game's 20 lines).
inline std::vector<std::string> savedFiles() {
  std::vector<std::string> names;
  for (int slot = 1; slot <= slots; ++slot) names.push_back(slotFile(slot));
  names.push_back(playerRecord);
  names.push_back(handOff);
  return names;
}
constexpr std::size_t longestSavedFile = std::size_t{1} << 20;

// Whether name lies in the saves' folder.
constexpr bool inSavesFolder(std::string_view name) {
  std::string_view folder = savesFolder;
  return name.size() > folder.size() + 1 && name.substr(0, folder.size()) == folder &&
         name[folder.size()] == '\\';
}
static_assert(inSavesFolder(playerRecord) && inSavesFolder(newGameRecord));

}  // namespace gameFiles

// An image file: a header of this many bytes (format, segment, offset and
// the data part's length), then the data part.
constexpr std::size_t imageHeaderBytes = 7;
// The blocks the image files are loaded into; a data part longer than its
// block is refused.
constexpr std::size_t titleBlockBytes = 16001 * 4;  // the screen and a word more
constexpr std::size_t paletteBlockBytes = 256 * 4;  // 256 entries of red, green, blue and a spare byte
constexpr std::size_t tileSlotBytes = 264;          // a 16 x 16 sprite: its 4-byte header, 256 pixels, 4 spare
constexpr std::size_t tileSlots = 64;
constexpr std::size_t tileSheetBytes = tileSlots * tileSlotBytes;
// The 64 x 64 cells of the map, two bytes each, and two more words that
// belong to no cell.
constexpr std::size_t tileMapWords = 64 * 64 + 2;
constexpr std::size_t tileMapBytes = 2 * tileMapWords;
// The link table: a 12-character record for each cell.
constexpr std::size_t linkRecordBytes = 12;
