// rpgtool palette: the pictures of a source folder given the game's
// palette after its .gpl changed, each keeping its indices.
#include <algorithm>
#include <set>

#include "tools/rpgtool/pngcodec.h"
#include "tools/rpgtool/tiledmap.h"
#include "tools/rpgtool/tree.h"

namespace rpgtool {

// Returns only the files that change, under their own names, and adds a line to said for each of
// them and for each picture left alone because it is not indexed. The sources themselves are not
// touched.
Tree repaletteTree(const Tree& sources, const std::string& root, std::vector<std::string>& said) {
  const std::string gpl = treeName(gameFiles::paletteFile) + ".gpl";
  const TreeFile* palette = nullptr;
  const TreeFile* paletteInfo = nullptr;
  for (const auto& f : sources.files) {
    if (lower(f.name) == gpl) palette = &f;
    if (lower(f.name) == treeName(gameFiles::paletteFile) + ".info") paletteInfo = &f;
  }
  if (!palette) fail(root + "/" + gpl, "missing: the pictures are given the palette it holds");
  // Zero-filled, to stand as the colours argument: the real colours are known only once this
  // palette is packed.
  Colours grey{};
  // The palette goes through the same packing as for the game, with its .info when there is one,
  // so the pictures get the colours as shown: a 120 in the .gpl becomes 121.
  Colours colours = shownColours(packFile(Kind::palette, treeName(gameFiles::paletteFile), root + "/" + palette->name,
                                          palette->bytes, paletteInfo ? root + "/" + paletteInfo->name : "",
                                          paletteInfo ? &paletteInfo->bytes : nullptr, grey, nullptr));
  // Gathered before the loop, because a picture's .tsx may come later in the list than the
  // picture.
  std::set<std::string> names;
  for (const auto& f : sources.files) names.insert(f.name);
  Tree out;
  for (const auto& f : sources.files) {
    std::string n = lower(f.name);
    if (!endsWith(n, ".png")) continue;
    // A Tiled tileset's picture is unpack's drawing, drawn again below.
    if (endsWith(n, ".tsx.png") && names.count(f.name.substr(0, f.name.size() - 4))) continue;
    std::string shown = root + "/" + f.name;
    PngImage png = decodePng(shown, f.bytes);
    if (!png.paletted) {
      said.push_back(shown + ": not indexed, left as it is (pack matches its colours to the palette's)");
      continue;
    }
    // The size counts too: a palette of 16 matching entries shows no difference but is still
    // filled up to 256.
    if (paletteDifference(shown, png, colours).empty() && png.palette.size() == 256) continue;
    out.files.push_back({f.name, encodeIndexedPng(png.width, png.height, png.pixels, colours), f.executable});
    said.push_back(shown + ": given the palette of " + root + "/" + palette->name);
  }
  // A Tiled tileset's picture is drawn again from the tile sheet in the new
  // colours, as unpack would draw it from the packed game.
  const TreeFile *tsx = nullptr, *picture = nullptr, *sheet = nullptr, *sheetInfo = nullptr;
  const std::string sheetName = treeName(gameFiles::tileSheet);
  for (const auto& f : sources.files) {
    std::string n = lower(f.name);
    if (n == tilesetName) tsx = &f;
    if (n == tilesetPictureName) picture = &f;
    if (n == sheetName + ".png") sheet = &f;
    if (n == sheetName + ".info") sheetInfo = &f;
  }
  if (tsx && picture && sheet) {
    for (const auto& f : out.files)
      if (f.name == sheet->name) sheet = &f;  // as given the palette above
    // sheet may point into out.files, so it must be used before the push_back below, which can
    // move the elements.
    Bytes sheetFile = packFile(Kind::tileSheet, sheetName, root + "/" + sheet->name, sheet->bytes,
                               sheetInfo ? root + "/" + sheetInfo->name : "", sheetInfo ? &sheetInfo->bytes : nullptr,
                               colours, nullptr);
    Bytes drawn = tilesetPicture(&sheetFile, colours);
    // Compared byte for byte, so a picture already in these colours is neither returned nor
    // reported.
    if (drawn != picture->bytes) {
      out.files.push_back({picture->name, std::move(drawn), picture->executable});
      said.push_back(root + "/" + picture->name + ": the Tiled tileset's picture drawn again in the palette of " +
                     root + "/" + palette->name);
      // The picture was added last, while the others follow the order of the sources; sorting puts
      // it in its place by name.
      std::sort(out.files.begin(), out.files.end(),
                [](const TreeFile& a, const TreeFile& b) { return a.name < b.name; });
    }
  }
  return out;
}

}  // namespace rpgtool
