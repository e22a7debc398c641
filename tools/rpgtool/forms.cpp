// Which form a game file takes, and the choice between the formats.
#include "tools/rpgtool/forms.h"

#include <algorithm>

#include "tools/rpgtool/formats.h"

namespace rpgtool {

// The order matters: the three files known by name are settled before the suffix and the first
// byte are looked at. A file too short for the image header leaves at the first test, so bytes[0]
// exists below.
Kind kindOfGameFile(const std::string& name, const Bytes& bytes, bool executable) {
  if (executable || !isImageFile(bytes)) return Kind::asItIs;
  std::string n = lower(name);
  if (n == treeName(gameFiles::tileMap)) return Kind::cellGrid;
  if (n == treeName(gameFiles::tileSheet)) return Kind::tileSheet;
  if (n == treeName(gameFiles::linkTable)) return Kind::linkTable;
  if (endsWith(n, ".pal")) return Kind::palette;
  if (bytes[0] == 0xFD || isTitle(n)) return Kind::picture;
  return Kind::asItIs;
}

Colours shownColours(const Bytes& paletteFile) {
  Colours c{};
  ImageFile im = parseImageFile(paletteFile);
  // Entries are four bytes, of which the first three are used. An entry counts when its third byte
  // is there: 10 bytes of data give entries 0 and 1, and the rest stay black.
  for (std::size_t i = 0; i < 256 && 4 * i + 2 < im.data.size(); ++i)
    for (int k = 0; k < 3; ++k) c[i][k] = shownComponent(im.data[4 * i + k]);
  return c;
}

std::string formSuffix(Kind kind) {
  switch (kind) {
    case Kind::picture:
    case Kind::tileSheet: return ".png";
    case Kind::palette: return ".gpl";
    case Kind::cellGrid:
    case Kind::linkTable: return ".txt";
    case Kind::asItIs: break;
  }
  return "";
}

// The suffix is compared as written, the name in lower case. A ".txt" is a form for the map and
// the link table; with another name it falls through to ok = false.
Kind kindOfSource(const std::string& gameName, const std::string& suffix, bool& ok) {
  std::string n = lower(gameName);
  ok = true;
  if (suffix == ".png") return n == treeName(gameFiles::tileSheet) ? Kind::tileSheet : Kind::picture;
  if (suffix == ".gpl") return Kind::palette;
  if (suffix == ".txt") {
    if (n == treeName(gameFiles::tileMap)) return Kind::cellGrid;
    if (n == treeName(gameFiles::linkTable)) return Kind::linkTable;
  }
  if (suffix == ".raw" || suffix.empty()) return Kind::asItIs;
  ok = false;
  return Kind::asItIs;
}

// Without this, a plain "notes.txt" would come back as a ".txt" form of a game file "notes". The
// list also holds suffixes that formSuffix does not give.
bool needsRawSuffix(const std::string& name) {
  std::string n = lower(name);
  for (const char* s : {".png", ".gpl", ".txt", ".info", ".raw", ".tmx", ".tsx"})
    if (endsWith(n, s)) return true;
  return false;
}

std::vector<SourcePart> unpackFile(Kind kind, const std::string& name, const Bytes& file,
                                   const Colours& colours) {
  switch (kind) {
    case Kind::picture: return unpackPicture(name, file, colours);
    case Kind::palette: return unpackPalette(name, file);
    case Kind::cellGrid: return unpackGrid(name, file);
    case Kind::tileSheet: return unpackSheet(name, file, colours);
    case Kind::linkTable: return unpackLinks(name, file);
    case Kind::asItIs: break;
  }
  // Reached for files kept as they are: the bytes pass through whole and just the suffix is
  // chosen.
  return {{needsRawSuffix(name) ? ".raw" : "", file}};
}

void notePalette(const std::string& formName, const PngImage& png, const Colours& c,
                 std::vector<std::string>* warnings) {
  if (!warnings) return;
  std::string w = paletteDifference(formName, png, c);
  if (!w.empty()) warnings->push_back(w);
}

Bytes packFile(Kind kind, const std::string& name, const std::string& formName, const Bytes& form,
               const std::string& infoName, const Bytes* info, const Colours& colours,
               std::vector<std::string>* warnings) {
  if (kind == Kind::asItIs) {
    // An ".info" here would have no effect on the result, so it is refused rather than dropped in
    // silence.
    if (info) fail(infoName, "a file kept as it is has no \".info\"");
    return form;
  }
  InfoReader reader(infoName, info);
  Bytes out;
  switch (kind) {
    case Kind::picture: out = packPicture(name, formName, form, reader, colours, warnings); break;
    case Kind::palette: out = packPalette(formName, form, reader, infoName, warnings); break;
    case Kind::cellGrid: out = packGrid(formName, form, reader, infoName); break;
    case Kind::tileSheet: out = packSheet(formName, form, reader, infoName, colours, warnings); break;
    case Kind::linkTable: out = packLinks(formName, form, reader, infoName); break;
    case Kind::asItIs: break;
  }
  // Comes after the format has taken its entries from the reader, in one place for the five
  // converted kinds.
  reader.finish();
  return out;
}

}  // namespace rpgtool
