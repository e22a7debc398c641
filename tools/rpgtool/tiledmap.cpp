/*
 * Writes the game's tile map, link table and start as a Tiled map with its tileset and picture,
 * and reads an edited map back. unpackTiled checks every cell, then builds the XML as text;
 * readTiledMap goes the other way, through expat into a tree of elements, from which cells, links
 * and start are taken. Both rest on one numbering: a cell of value v is tile v, written as v + 1
 * because the tileset's first number is 1. Checksums of the unpacked files travel as map
 * properties and are handed back on reading. Malformed Tiled input ends in fail, mostly with the
 * line it stands on.
 */
#include "tools/rpgtool/tiledmap.h"

#include <expat.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>

#include "tools/rpgtool/formats.h"
#include "world/cells.h"
#include "world/encounters.h"

namespace rpgtool {

namespace {

constexpr int side = 64, tilePixels = 16, sheetTiles = 64, baseFrames = 3;
constexpr int firstFrameTile = sheetTiles;  // the base tile's frames follow the 64 cell tiles
// Rounded up: 64 + 3 tiles in 8 columns make (67 + 7) / 8 = 9 rows, a picture of 128 x 144 pixels
// whose last five places stay empty.
constexpr int columns = 8, rows = (sheetTiles + baseFrames + columns - 1) / columns;
constexpr std::size_t cellCount = side * side;

// Goes over the input once, so the & of an entity it has written is not escaped again.
std::string xmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Only the value is escaped; name and type must be plain text, as the literals passed here are.
// Without a type Tiled takes the property as a string.
std::string property(const std::string& name, const std::string& value, const char* type = nullptr) {
  std::string t = type ? std::string(" type=\"") + type + "\"" : "";
  return "<property name=\"" + name + "\"" + t + " value=\"" + xmlEscaped(value) + "\"/>";
}

// A slot of the sheet drawn into a 16 x 16 tile of RGBA as the map view
// draws it: colour 0 see-through unless opaque, the sprite clipped to the
// cell.
void drawSlot(const Bytes& sheet, int slot, bool opaque, const Colours& c, Bytes& rgba, int tile) {
  // The tile's top left corner in the picture: tile 10 is at column 2, row 1, so at pixel (32,
  // 16).
  int tx = (tile % columns) * tilePixels, ty = (tile / columns) * tilePixels, width = columns * tilePixels;
  auto put = [&](int x, int y, uint8_t index) {
    std::size_t at = 4 * (static_cast<std::size_t>(ty + y) * width + tx + x);
    for (int k = 0; k < 3; ++k) rgba[at + k] = c[index][k];
    rgba[at + 3] = 255;
  };
  if (opaque)
    for (int y = 0; y < tilePixels; ++y)
      for (int x = 0; x < tilePixels; ++x) put(x, y, 0);
  // A slot the sheet does not reach leaves the tile as it is: colour 0 all over when opaque, else
  // see-through.
  std::size_t from = tileSlotBytes * static_cast<std::size_t>(slot);
  if (sheet.size() < from + 4) return;
  const uint8_t* s = sheet.data() + from;
  // The bytes of this slot that the sheet really has. Reading stops there, so a header with too
  // large a size cannot lead into the next slot or past the end.
  std::size_t avail = std::min(tileSlotBytes, sheet.size() - from);
  // Two 16-bit numbers, low byte first; the width is stored times 8, so 128 means 16 pixels.
  int w = (s[0] | (s[1] << 8)) >> 3, h = s[2] | (s[3] << 8);
  for (int r = 0; r < h && r < tilePixels; ++r)
    for (int col = 0; col < w; ++col) {
      // The pixels follow the 4 bytes of header, w to a row. Columns beyond the tile are stepped
      // over, not drawn, as w is still the distance between rows.
      std::size_t i = 4 + static_cast<std::size_t>(r) * w + col;
      if (i >= avail) return;
      if (col < tilePixels && s[i]) put(col, r, s[i]);
    }
}

// What a cell of value v means to the game, as tile properties.
std::string meaningProperties(int v) {
  std::string p;
  // 30 and below is blocked, 31 to 50 may be entered and may start a battle, 51 and above may only
  // be entered.
  bool enter = v > 30, battle = enter && v <= 50;
  std::string shows = v <= 2 ? "the base tile only (the value of a base frame)"
                      : v <= lastFigureTile ? "the base tile only (the value of a figure of the player)"
                                                 : "this tile over the base tile";
  std::string fight = battleCommandLine(static_cast<int16_t>(v), 0);
  // An empty command line is left out, so that the text shows no empty brackets.
  std::string meaning = std::string(enter ? "may be entered" : "blocked") +
                        (battle ? ", may start a battle" + (fight.empty() ? "" : " (" + fight + ")") : "");
  if (v == 40) meaning += ", below a 53: fight fight\\cave1";
  p += property("value", std::to_string(v), "int");
  p += property("shows", shows);
  p += property("meaning", meaning);
  p += property("blocked", enter ? "false" : "true", "bool");
  p += property("battle", battle ? "true" : "false", "bool");
  return p;
}

// Low byte first and signed: FF FF is -1. The caller must keep i below half the size of data.
int16_t cellValue(const Bytes& data, std::size_t i) {
  return static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
}

// A comma follows each number but the very last, also at the end of a row, where the line breaks
// after 64 numbers.
std::string csvLayer(const std::vector<int>& gids) {
  std::string s = "\n";
  for (std::size_t i = 0; i < gids.size(); ++i) {
    s += std::to_string(gids[i]);
    if (i + 1 < gids.size()) s += ",";
    if (i % side == side - 1) s += "\n";
  }
  return s;
}

// Always eight digits, zeros in front, in the form crcProperty reads back.
std::string hexCrc(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", v);
  return b;
}

// ---- reading: the XML as a small tree of elements, through expat

struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  // All character data directly inside the element joined together, without that of its children.
  std::string text;
  std::vector<std::unique_ptr<Element>> children;
  // The line of the start tag, for messages.
  long line = 0;

  // The first direct child of that name, or null; it does not look deeper.
  const Element* child(const std::string& n) const {
    for (const auto& c : children)
      if (c->name == n) return c.get();
    return nullptr;
  }
  // An absent attribute and an empty one both give "". Where the difference matters, attributes is
  // asked directly, as propertyOf does.
  std::string attribute(const std::string& n) const {
    auto it = attributes.find(n);
    return it == attributes.end() ? "" : it->second;
  }
};

// Deeper or larger than any Tiled map of 64 x 64 goes (one in tile
// elements has a few layers of 4096): refused, so that nothing hostile runs
// the reading out of stack or memory.
constexpr int deepestElement = 16;
constexpr long mostElements = 200000;

// The state of one parse. root owns the tree; open is the path from the root to the innermost
// element not yet closed. Its raw pointers stay good while children grows, because each element
// has its own allocation.
struct XmlReading {
  XML_Parser parser = nullptr;
  std::unique_ptr<Element> root;
  std::vector<Element*> open;
  long elements = 0;
  // Why a handler stopped the parse; parseXml prefers it to expat's own message, which would only
  // say that parsing was aborted.
  std::string refusal;
};

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* r = static_cast<XmlReading*>(data);
  // Tested before the element is added: 16 may be open at once, the 17th is refused.
  if (static_cast<int>(r->open.size()) >= deepestElement) {
    r->refusal = "elements nested more than " + std::to_string(deepestElement) + " deep";
    XML_StopParser(r->parser, XML_FALSE);
    return;
  }
  if (++r->elements > mostElements) {
    r->refusal = "more than " + std::to_string(mostElements) + " elements";
    XML_StopParser(r->parser, XML_FALSE);
    return;
  }
  auto e = std::make_unique<Element>();
  e->name = name;
  e->line = static_cast<long>(XML_GetCurrentLineNumber(r->parser));
  // attrs alternates names and values and ends with a null.
  for (int i = 0; attrs[i]; i += 2) e->attributes[attrs[i]] = attrs[i + 1];
  // Taken before the move below, which leaves e empty.
  Element* raw = e.get();
  if (r->open.empty()) r->root = std::move(e);
  else r->open.back()->children.push_back(std::move(e));
  r->open.push_back(raw);
}

void XMLCALL endElement(void* data, const XML_Char*) {
  auto* r = static_cast<XmlReading*>(data);
  // After XML_StopParser expat may still report the end of an empty element. The refused element
  // was never pushed, so popping then would close its parent instead.
  if (r->refusal.empty() && !r->open.empty()) r->open.pop_back();
}

void XMLCALL characters(void* data, const XML_Char* s, int len) {
  auto* r = static_cast<XmlReading*>(data);
  // Expat may hand over one text in several pieces, so it is appended; s has no terminating zero.
  if (!r->open.empty()) r->open.back()->text.append(s, static_cast<std::size_t>(len));
}

// Returns the root element, or fails with the line where reading stopped. The handlers find their
// state in r, which outlives the parser.
std::unique_ptr<Element> parseXml(const std::string& name, const Bytes& bytes) {
  XmlReading r;
  r.parser = XML_ParserCreate(nullptr);
  if (!r.parser) fail(name, "out of memory");
  XML_SetUserData(r.parser, &r);
  XML_SetElementHandler(r.parser, startElement, endElement);
  XML_SetCharacterDataHandler(r.parser, characters);
  bool ok = XML_Parse(r.parser, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()),
                      XML_TRUE) == XML_STATUS_OK;
  // The line and the error code belong to the parser, so both are read before it is freed; only
  // then may fail leave the function.
  std::string where = name + ":" + std::to_string(XML_GetCurrentLineNumber(r.parser));
  const XML_LChar* said = XML_ErrorString(XML_GetErrorCode(r.parser));
  std::string why = !r.refusal.empty() ? r.refusal : said ? said : "unreadable";
  XML_ParserFree(r.parser);
  if (!ok) fail(where, "not a Tiled map: " + why);
  return std::move(r.root);
}

// A whole number that may be written as a decimal, rounded away from zero at the half: 2.6 gives
// 3, -2.6 gives -3. An absent or empty attribute gives the fallback, other text fails.
long number(const std::string& where, const Element& e, const std::string& attribute, long fallback) {
  std::string v = e.attribute(attribute);
  if (v.empty()) return fallback;
  double d = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  if (ec != std::errc() || p != v.data() + v.size() || d < -1e9 || d > 1e9)
    fail(where, attribute + "=\"" + v + "\" is not a number");
  return static_cast<long>(d < 0 ? d - 0.5 : d + 0.5);
}

// Like number, but unrounded and with 0 for an absent attribute, since objects may lie between
// pixels.
double decimal(const std::string& where, const Element& e, const std::string& attribute) {
  std::string v = e.attribute(attribute);
  if (v.empty()) return 0;
  double d = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  // Put as a negated range so that "nan", which from_chars accepts, is refused: every comparison
  // with it is false.
  if (ec != std::errc() || p != v.data() + v.size() || !(d > -1e9 && d < 1e9))
    fail(where, attribute + "=\"" + v + "\" is not a number");
  return d;
}

// Nothing when there is no such property, which differs from a property with an empty value.
std::optional<std::string> propertyOf(const Element& e, const std::string& n) {
  if (const Element* ps = e.child("properties"))
    for (const auto& p : ps->children)
      if (p->name == "property" && p->attribute("name") == n) {
        // Asks whether the attribute is there, since value="" is a real, empty value.
        if (p->attributes.count("value")) return p->attribute("value");
        return p->text;  // a multi-line string
      }
  return std::nullopt;
}

// Skips blanks and '=' wherever they stand and drops bits left at the end that fill no byte.
Bytes base64(const std::string& where, const std::string& s) {
  Bytes out;
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : s) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else if (ch == '=' || std::isspace(static_cast<unsigned char>(ch))) continue;
    else fail(where, "the layer's base64 holds '" + std::string(1, ch) + "'");
    // acc takes 6 bits a character and gives a byte once 8 are waiting: "TW" is 19 and 22, so acc
    // is 1238 with 12 bits, and 1238 >> 4 = 77 is the first byte. Bits already given out stay
    // above and are cut off by the cast.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

// A zlib or gzip stream, of at most most bytes.
Bytes inflated(const std::string& where, const Bytes& in, bool gzip, std::size_t most) {
  z_stream z{};
  // To zlib, 16 added to the window bits means a gzip wrapper; without it a zlib one is expected.
  if (inflateInit2(&z, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) fail(where, "cannot decompress");
  // One byte more than allowed, so that a stream of exactly most bytes can be told from a longer
  // one. One call to inflate is then enough.
  Bytes out(most + 1);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  std::size_t made = out.size() - z.avail_out;
  inflateEnd(&z);
  // Tested before rc: a stream that is too long does not reach its end either and would be called
  // damaged.
  if (made > most) fail(where, "the layer decompresses to more than its 64 x 64 cells");
  if (rc != Z_STREAM_END) fail(where, std::string("the layer's ") + (gzip ? "gzip" : "zlib") + " data is damaged");
  out.resize(made);
  return out;
}

// Cells run row by row: index 130 is cell (2, 2).
std::string cellName(std::size_t i) {
  return "cell (" + std::to_string(i % side) + ", " + std::to_string(i / side) + ")";
}

// Returns exactly 4096 tile numbers, flip bits still in them, from whichever form the map was
// saved in: tile elements (no encoding), CSV or base64. Each loop stops one past 4096, which is
// enough to report too many without collecting the rest.
std::vector<uint32_t> layerGids(const std::string& name, const Element& layer) {
  std::string where = name + ":" + std::to_string(layer.line) + ": layer \"cells\"";
  const Element* data = layer.child("data");
  if (!data) fail(where, "has no data");
  if (data->child("chunk")) fail(where, "is in chunks, an infinite map's: the map is 64 x 64");
  std::string encoding = data->attribute("encoding"), compression = data->attribute("compression");
  std::vector<uint32_t> gids;
  if (encoding == "csv" || encoding.empty()) {
    if (!compression.empty()) fail(where, "compression \"" + compression + "\" without base64");
    if (encoding.empty()) {
      for (const auto& t : data->children)
        if (t->name == "tile") {
          if (gids.size() > cellCount) break;
          gids.push_back(static_cast<uint32_t>(number(where, *t, "gid", 0)));
        }
    } else {
      const std::string& s = data->text;
      std::size_t p = 0;
      while (p < s.size() && gids.size() <= cellCount) {
        while (p < s.size() && (std::isspace(static_cast<unsigned char>(s[p])) || s[p] == ',')) ++p;
        if (p >= s.size()) break;
        std::size_t q = p;
        while (q < s.size() && !std::isspace(static_cast<unsigned char>(s[q])) && s[q] != ',') ++q;
        // Unsigned 32 bits, as flip bits need the top of the range; a minus sign or a larger
        // number is refused.
        uint32_t v = 0;
        auto [e, ec] = std::from_chars(s.data() + p, s.data() + q, v);
        if (ec != std::errc() || e != s.data() + q)
          fail(where, "\"" + s.substr(p, std::min<std::size_t>(q - p, 20)) + "\" in its CSV is not a tile");
        gids.push_back(v);
        p = q;
      }
    }
  } else if (encoding == "base64") {
    if (!compression.empty() && compression != "zlib" && compression != "gzip")
      fail(where, "compression \"" + compression + "\" is not read: save the map with zlib, gzip or none");
    Bytes raw = base64(where, data->text);
    // Four bytes a cell, so at most 16384 bytes may come out.
    if (!compression.empty()) raw = inflated(where, raw, compression == "gzip", 4 * cellCount);
    if (raw.size() % 4) fail(where, "holds " + std::to_string(raw.size()) + " bytes, not whole tiles");
    // Low byte first. The fourth byte is widened to unsigned before its shift, since bit 31, a
    // flip bit, would run into the sign of an int.
    for (std::size_t i = 0; i + 3 < raw.size() && gids.size() <= cellCount; i += 4)
      gids.push_back(raw[i] | (raw[i + 1] << 8) | (raw[i + 2] << 16) | (static_cast<uint32_t>(raw[i + 3]) << 24));
  } else {
    fail(where, "encoding \"" + encoding + "\" is not read: save the map as CSV or base64");
  }
  if (gids.size() != cellCount)
    fail(where, "holds " + (gids.size() > cellCount ? "more than 4096" : std::to_string(gids.size())) +
                    " cells, not 64 x 64");
  return gids;
}

// An object's cell: where its middle lies (a point's own place), 16
// pixels a cell; nothing when outside the map.
std::optional<TiledCell> objectCell(const std::string& where, const Element& o) {
  // The middle lets a slightly moved object keep its cell: a 16-pixel one at x = 39 has its middle
  // at 47, and 47 / 16 is still cell 2.
  double x = decimal(where, o, "x") + decimal(where, o, "width") / 2;
  double y = decimal(where, o, "y") + decimal(where, o, "height") / 2;
  if (o.child("point")) {
    x = decimal(where, o, "x");
    y = decimal(where, o, "y");
  }
  // Refused before the conversion, which cuts towards zero and would turn -0.5 into cell 0. 1024
  // is the first pixel outside.
  if (x < 0 || y < 0 || x >= side * tilePixels || y >= side * tilePixels) return std::nullopt;
  return TiledCell{static_cast<int>(x / tilePixels), static_cast<int>(y / tilePixels)};
}

std::string objectName(const Element& o) {
  std::string s = "object " + o.attribute("id");
  if (!o.attribute("name").empty()) s += " (\"" + o.attribute("name") + "\")";
  return s;
}

// Reads the "x y" that unpackTiled writes. An absent property and a malformed one both give
// nothing, and the range is not checked here.
std::optional<TiledCell> cellProperty(const std::optional<std::string>& p) {
  if (!p) return std::nullopt;
  std::vector<std::string> w = wordsOf(*p);
  int xy[2] = {-1, -1};
  if (w.size() != 2) return std::nullopt;
  for (int k = 0; k < 2; ++k) {
    auto [e, ec] = std::from_chars(w[k].data(), w[k].data() + w[k].size(), xy[k]);
    if (ec != std::errc() || e != w[k].data() + w[k].size()) return std::nullopt;
  }
  return TiledCell{xy[0], xy[1]};
}

// Hexadecimal, read to its last character; absent, malformed or longer than 32 bits gives nothing.
std::optional<uint32_t> crcProperty(const std::optional<std::string>& p) {
  if (!p) return std::nullopt;
  uint32_t v = 0;
  auto [e, ec] = std::from_chars(p->data(), p->data() + p->size(), v, 16);
  if (ec != std::errc() || e != p->data() + p->size()) return std::nullopt;
  return v;
}

}  // namespace

// zlib's CRC-32 over the whole file, header included. The same function makes the values stored in
// the map, so a later comparison must use it too.
uint32_t crcOf(const Bytes& b) {
  return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

// Reads x from the 19th line of the record and y from the 20th, in characters 9 and 10 counted
// from 0. A record too short or without a number there gives nothing; whether the cell lies on the
// map is for the caller to check.
std::optional<TiledCell> recordStart(const Bytes& record) {
  std::vector<std::string> lines = linesOf(record);
  if (lines.size() < 20) return std::nullopt;
  int xy[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const std::string& l = lines[18 + k];
    if (l.size() < 11) return std::nullopt;
    std::string digits = l.substr(9, 2);
    // The number may stand at either side of its two places: "7 " and " 7" both give 7.
    std::size_t a = digits.find_first_not_of(' '), b = digits.find_last_not_of(' ');
    if (a == std::string::npos) return std::nullopt;
    auto [e, ec] = std::from_chars(digits.data() + a, digits.data() + b + 1, xy[k]);
    if (ec != std::errc() || e != digits.data() + b + 1) return std::nullopt;
  }
  return TiledCell{xy[0], xy[1]};
}

// Returns a copy with only the two numbers changed, so its length stays the same. start must be
// from 0 to 99, as there are two places for each.
std::optional<Bytes> withStart(const Bytes& record, TiledCell start) {
  // This also proves that both lines exist and have at least 11 characters, which the writes at at
  // + 9 and at + 10 depend on.
  if (!recordStart(record)) return std::nullopt;
  Bytes out = record;
  std::size_t line = 1, at = 0;
  // Leaves at on the first character of the 19th line.
  for (; at < out.size() && line < 19; ++at)
    if (out[at] == '\n') ++line;
  for (int k = 0; k < 2; ++k) {
    std::string v = std::to_string(k ? start.y : start.x);
    // A single digit is padded on the right, which also overwrites the second digit of an old
    // value.
    if (v.size() < 2) v += ' ';
    out[at + 9] = static_cast<uint8_t>(v[0]);
    out[at + 10] = static_cast<uint8_t>(v[1]);
    while (at < out.size() && out[at] != '\n') ++at;
    // Steps over the line's end, so that the next round starts at the line that holds y.
    ++at;
  }
  return out;
}

// Without a map file the result is empty; with a map Tiled cannot hold, there are no files either,
// but why tells the reason. Sheet, links and start may each be null and are then left out or drawn
// empty.
TiledFiles unpackTiled(const Bytes* mapFile, const Bytes* sheetFile, const Bytes* linksFile,
                       const Bytes* startFile, const Colours& colours) {
  TiledFiles out;
  if (!mapFile) return out;
  ImageFile map = parseImageFile(*mapFile);
  const std::string keptAs = treeName(gameFiles::tileMap) + ": kept as the text grid only, no Tiled map: ";
  if (map.data.size() != 2 * cellCount) {
    out.why = keptAs + "it holds " + std::to_string(map.data.size() / 2) + " cells, not 64 x 64";
    return out;
  }
  // All cells are checked before anything is written, because each value becomes a tile number and
  // only 0 to 63 have a tile.
  for (std::size_t i = 0; i < cellCount; ++i) {
    int16_t v = cellValue(map.data, i);
    if (v < 0 || v >= sheetTiles) {
      out.why = keptAs + cellName(i) + " holds " + std::to_string(v) + ", which no tile (0 to 63) stands for";
      return out;
    }
  }
  int width = columns * tilePixels, height = rows * tilePixels;
  std::string tsx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<tileset version=\"1.8\" tiledversion=\"1.8.2\" name=\"rpg.pmp\" tilewidth=\"16\" tileheight=\"16\" "
      "tilecount=\"" + std::to_string(sheetTiles + baseFrames) + "\" columns=\"" + std::to_string(columns) + "\">\n"
      " <!-- Made by rpgtool unpack from map/rpg.pmp and read by no one: the sheet's\n"
      "      source is map/rpg.pmp.png. Tile v is a cell of value v; tiles 64 to 66\n"
      "      are the base tile's frames. -->\n"
      " <image source=\"rpg.pmp.tsx.png\" width=\"" + std::to_string(width) + "\" height=\"" +
      std::to_string(height) + "\"/>\n";
  for (int v = 0; v < sheetTiles; ++v)
    tsx += " <tile id=\"" + std::to_string(v) + "\">\n  <properties>" + meaningProperties(v) + "</properties>\n </tile>\n";
  tsx += " <tile id=\"" + std::to_string(firstFrameTile) + "\">\n  <properties>" +
         property("shows", "the base tile, under every cell") +
         "</properties>\n  <animation>\n";
  // The map view's cycle of two seconds: frame 0, 1, 0, then 2.
  for (int f : {0, 1, 0, 2})
    tsx += "   <frame tileid=\"" + std::to_string(firstFrameTile + f) + "\" duration=\"500\"/>\n";
  tsx += "  </animation>\n </tile>\n</tileset>\n";

  // Numbers in a layer are the tile's plus 1, as 0 means an empty cell: the base layer is 65
  // everywhere, and a cell of value 40 is written as 41.
  std::vector<int> base(cellCount, firstFrameTile + 1), cells(cellCount);
  for (std::size_t i = 0; i < cellCount; ++i) cells[i] = cellValue(map.data, i) + 1;

  std::string objects;
  // Counts through both object layers. Its last value becomes nextobjectid, so the map's text must
  // be put together after the objects.
  int nextObject = 1;
  auto rectangle = [&](const std::string& name, int x, int y) {
    return "  <object id=\"" + std::to_string(nextObject++) + "\" name=\"" + xmlEscaped(name) + "\" x=\"" +
           std::to_string(x * tilePixels) + "\" y=\"" + std::to_string(y * tilePixels) +
           "\" width=\"16\" height=\"16\">\n";
  };
  std::string properties = property("rpgtool map", hexCrc(crcOf(*mapFile)));
  if (linksFile && isImageFile(*linksFile)) {
    properties += property("rpgtool links", hexCrc(crcOf(*linksFile)));
    // The list form says which records are links (and the filler).
    std::string list = text(unpackLinks(treeName(gameFiles::linkTable), *linksFile)[0].bytes);
    objects += " <objectgroup id=\"3\" name=\"links\">\n";
    for (const std::string& l : linesOf(bytesOf(list))) {
      if (blankOrComment(l)) continue;
      std::vector<std::string> w = wordsOf(l);
      // The record is what stands between the first quote and the one that ends the line: in 3 5
      // "ab" the quote is at 4 and the length 8, so 2 characters from 5. Escapes stay in and are
      // undone by readTiledMap.
      std::size_t q = l.find('"');
      std::string record = l.substr(q + 1, l.size() - q - 2);
      // The object's name loses the blanks at the end, for display only; the "record" property
      // keeps them.
      std::string shown = record.substr(0, record.find_last_not_of(' ') + 1);
      objects += rectangle(shown, std::stoi(w[0]), std::stoi(w[1])) + "   <properties>" +
                 property("record", record) + "</properties>\n  </object>\n";
    }
    objects += " </objectgroup>\n";
  }
  if (startFile)
    if (auto s = recordStart(*startFile); s && s->x >= 0 && s->x < side && s->y >= 0 && s->y < side) {
      std::string at = std::to_string(s->x) + " " + std::to_string(s->y);
      properties += property("rpgtool start", at);
      objects += " <objectgroup id=\"4\" name=\"start\">\n" + rectangle("start", s->x, s->y) +
                 "  </object>\n </objectgroup>\n";
    }
  std::string tmx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<map version=\"1.8\" tiledversion=\"1.8.2\" orientation=\"orthogonal\" renderorder=\"right-down\" "
      "width=\"64\" height=\"64\" tilewidth=\"16\" tileheight=\"16\" infinite=\"0\" nextlayerid=\"5\" "
      "nextobjectid=\"" + std::to_string(nextObject) + "\">\n"
      " <properties>\n  " + properties + "\n </properties>\n"
      " <tileset firstgid=\"1\" source=\"rpg.pmp.tsx\"/>\n"
      " <layer id=\"1\" name=\"base\" width=\"64\" height=\"64\" locked=\"1\">\n  <data encoding=\"csv\">" +
      csvLayer(base) + "</data>\n </layer>\n"
      " <layer id=\"2\" name=\"cells\" width=\"64\" height=\"64\">\n  <data encoding=\"csv\">" +
      csvLayer(cells) + "</data>\n </layer>\n" + objects + "</map>\n";
  out.files.push_back({tiledMapName, bytesOf(tmx)});
  out.files.push_back({tilesetName, bytesOf(tsx)});
  out.files.push_back({tilesetPictureName, tilesetPicture(sheetFile, colours)});
  return out;
}

// With no sheet, or one that is not an image file, it still draws a picture: base frames in colour
// 0 and the rest see-through. repaletteTree calls it too, and compares its bytes with the picture
// in the folder.
Bytes tilesetPicture(const Bytes* sheetFile, const Colours& colours) {
  Bytes sheet = sheetFile && isImageFile(*sheetFile) ? parseImageFile(*sheetFile).data : Bytes{};
  // Tile v as a cell of value v shows over the base tile; the base tile's
  // frames after them, opaque, the first animated.
  int width = columns * tilePixels, height = rows * tilePixels;
  // Zeros are fully see-through, so a pixel that drawSlot does not put stays so.
  Bytes rgba(static_cast<std::size_t>(width) * height * 4, 0);
  // Tiles up to lastFigureTile stay see-through, since such cells show only the base tile. Slots 0
  // to 2 are drawn as tiles 64 to 66 instead.
  for (int v = lastFigureTile + 1; v < sheetTiles; ++v) drawSlot(sheet, v, false, colours, rgba, v);
  for (int f = 0; f < baseFrames; ++f) drawSlot(sheet, f, true, colours, rgba, firstFrameTile + f);
  return encodeRgbaPng(width, height, rgba);
}

// Checks the size of the map first, then takes the cells and last the objects. Only layers
// directly under the map element are looked at, by name: "cells", "links" and "start".
TiledMap readTiledMap(const std::string& name, const Bytes& tmx) {
  std::unique_ptr<Element> root = parseXml(name, tmx);
  if (!root || root->name != "map") fail(name, "not a Tiled map: its first element is not <map>");
  std::string at = name + ":" + std::to_string(root->line);
  if (root->attribute("infinite") == "1") fail(at, "an infinite map: the map is 64 x 64 cells");
  long w = number(at, *root, "width", 0), h = number(at, *root, "height", 0);
  if (w != side || h != side)
    fail(at, "the map is " + std::to_string(w) + " x " + std::to_string(h) + " cells, not 64 x 64");
  if (number(at, *root, "tilewidth", 16) != 16 || number(at, *root, "tileheight", 16) != 16)
    fail(at, "the map's tiles are not 16 x 16 pixels");
  TiledMap out;
  out.mapUnpacked = crcProperty(propertyOf(*root, "rpgtool map"));
  out.linksUnpacked = crcProperty(propertyOf(*root, "rpgtool links"));
  out.startUnpacked = cellProperty(propertyOf(*root, "rpgtool start"));
  // Stays -1 when the map has no tileset; then only empty cells are accepted. With several
  // tilesets the first one counts.
  long firstGid = -1;
  const Element* cells = nullptr;
  for (const auto& e : root->children) {
    if (e->name == "tileset" && firstGid < 0) firstGid = number(name, *e, "firstgid", 1);
    if (e->name == "layer" && e->attribute("name") == "cells") {
      if (cells) fail(name + ":" + std::to_string(e->line), "a second tile layer \"cells\"");
      cells = e.get();
    }
  }
  if (!cells) fail(at, "has no tile layer \"cells\"");
  std::string layerAt = name + ":" + std::to_string(cells->line) + ": layer \"cells\"";
  if (number(layerAt, *cells, "width", side) != side || number(layerAt, *cells, "height", side) != side)
    fail(layerAt, "is not 64 x 64 cells");
  std::vector<uint32_t> gids = layerGids(name, *cells);
  // Filled with 0, which is also what an empty cell becomes.
  out.cells.resize(cellCount);
  for (std::size_t i = 0; i < cellCount; ++i) {
    uint32_t g = gids[i];
    // Tiled keeps flips and turns in the top four bits. They are tested before the subtraction
    // below, which expects a plain tile number.
    if (g & 0xF0000000u) fail(layerAt, cellName(i) + " is a flipped or turned tile: the game draws tiles as they are");
    if (g == 0) continue;  // an empty cell shows the base tile, as 0 does
    // With a first number of 1, 41 is tile 40. The base frames, tiles 64 to 66, are refused when
    // painted as cells.
    long t = static_cast<long>(g) - firstGid;
    if (firstGid < 0 || t < 0 || t >= sheetTiles)
      fail(layerAt, cellName(i) + " holds tile " + std::to_string(t) + ", outside the sheet's 64 tiles (0 to 63)");
    out.cells[i] = static_cast<int16_t>(t);
  }
  for (const auto& g : root->children) {
    if (g->name != "objectgroup") continue;
    std::string group = g->attribute("name");
    // Other object layers are passed over without a message.
    if (group != "links" && group != "start") continue;
    // Set even when the layer is empty, so that a map whose links were all deleted differs from
    // one without the layer.
    if (group == "links") out.hasLinks = true;
    std::map<int, std::string> onCell;
    for (const auto& o : g->children) {
      if (o->name != "object") continue;
      std::string where = name + ":" + std::to_string(o->line) + ": " + objectName(*o);
      std::optional<TiledCell> c = objectCell(where, *o);
      if (!c) fail(where, "lies outside the map's 64 x 64 cells");
      if (group == "start") {
        if (out.start) fail(where, "a second start: the layer \"start\" holds one object");
        out.start = c;
        continue;
      }
      std::string cellText = "cell (" + std::to_string(c->x) + ", " + std::to_string(c->y) + ")";
      // emplace leaves an earlier entry in place, so on a clash it->second names the object that
      // was there first.
      auto [it, fresh] = onCell.emplace(c->y * side + c->x, objectName(*o));
      if (!fresh) fail(where, "lies on " + cellText + ", as " + it->second + " does: a cell has one link");
      std::optional<std::string> r = propertyOf(*o, "record");
      if (!r) fail(where, "carries no \"record\" property");
      // The property holds the record as it stands between the quotes of the list form, so quotes
      // are put round it and unquote reads it the same way. Ending before the last character means
      // that a bare quote inside closed it early.
      std::string quoted = "\"" + *r + "\"", why;
      std::size_t p = 0;
      Bytes record;
      if (!unquote(quoted, p, record, why) || p != quoted.size())
        fail(where, "its record: " + (why.empty() ? "a \" inside it stands as \\\"" : why));
      if (record.size() > linkRecordBytes)
        fail(where, "its record has " + std::to_string(record.size()) + " characters, more than 12");
      out.links.push_back({c->x, c->y, std::move(record)});
    }
  }
  return out;
}

// The text grid of the cells: 64 numbers a line with blanks between them, in the order
// readTiledMap returns them.
Bytes gridText(const std::vector<int16_t>& cells) {
  std::string s;
  for (std::size_t i = 0; i < cells.size(); ++i) s += std::to_string(cells[i]) + (i % side == side - 1 ? "\n" : " ");
  return bytesOf(s);
}

// One line a link, x y "record", in the order given; quoteRecord puts back the escapes that
// readTiledMap undid.
Bytes linkListText(const std::vector<TiledLink>& links) {
  std::string s;
  for (const auto& l : links)
    s += std::to_string(l.x) + " " + std::to_string(l.y) + " " + quoteRecord(l.record.data(), l.record.size()) + "\n";
  return bytesOf(s);
}

}  // namespace rpgtool
