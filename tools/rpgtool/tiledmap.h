// The map as a Tiled map, beside its text grid and link list: a .tmx of
// two tile layers (the base tile, and the cells over it), the links and
// the new game's start as objects, and an external tileset (.tsx) whose
// picture shows each tile as the map view draws a cell of that value. The
// .tmx is read back as Tiled saves it; pack takes from it what was edited
// there (it records what it was unpacked from).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/rpgtool/basics.h"

namespace rpgtool {

// Where the Tiled files lie in the sources.
inline constexpr const char* tiledMapName = "map/rpg.map.tmx";
inline constexpr const char* tilesetName = "map/rpg.pmp.tsx";
inline constexpr const char* tilesetPictureName = "map/rpg.pmp.tsx.png";

// What unpack gives the sources of a game: the three files, or none and
// why ("" when the game has no map to give).
struct TiledFiles {
  std::vector<std::pair<std::string, Bytes>> files;
  std::string why;
};
// The tileset's picture (a PNG): each tile as the map view draws a cell of
// its value, from the tile sheet's game file (nullptr or no image file: the
// tiles see-through), in the game's colours.
Bytes tilesetPicture(const Bytes* sheetFile, const Colours& colours);

// map, sheet, links, start: the game files (nullptr when missing).
TiledFiles unpackTiled(const Bytes* map, const Bytes* sheet, const Bytes* links, const Bytes* start,
                       const Colours& colours);

struct TiledLink {
  int x, y;
  Bytes record;
};
struct TiledCell {
  int x, y;
};

// A .tmx read back; name names it in messages. Refuses a map that does not
// fit, naming the object or the cell.
struct TiledMap {
  std::vector<int16_t> cells;  // 64 x 64, row by row
  bool hasLinks = false;       // an object layer "links"
  std::vector<TiledLink> links;
  std::optional<TiledCell> start;  // the object of the layer "start"
  // What unpack made it from: the CRC-32 of the map's and the link table's
  // game files, and the start, when the properties are there.
  std::optional<uint32_t> mapUnpacked, linksUnpacked;
  std::optional<TiledCell> startUnpacked;
};
TiledMap readTiledMap(const std::string& name, const Bytes& tmx);

// The map as the text grid, and the links as the list, that pack reads.
Bytes gridText(const std::vector<int16_t>& cells);
Bytes linkListText(const std::vector<TiledLink>& links);

uint32_t crcOf(const Bytes& b);

// The start of a new-game record (lines 19 and 20, columns 10 and 11), and
// the record with another start written there; nothing when it has none.
std::optional<TiledCell> recordStart(const Bytes& record);
std::optional<Bytes> withStart(const Bytes& record, TiledCell start);

}  // namespace rpgtool
