// Arbitrary bytes to rpgtool's readers: as a game file, unpacked and packed
// again, which must give the same bytes; as a source of each kind, and as
// the ".info" beside one, and as a Tiled map, which either pack or are
// refused with a reason.
#include <cstdint>
#include <cstdlib>

#include "tools/rpgtool/forms.h"
#include "tools/rpgtool/tiledmap.h"

using namespace rpgtool;

namespace {

// A game file name for each kind of form.
const char* const names[] = {"graphics/face.pic", "graphics/kv.pic", "palettes/rpg.pal",
                             "map/rpg.map",       "map/rpg.pmp",     "map/rpg.lnk"};

Colours someColours() {
  Colours c{};
  for (int i = 0; i < 256; ++i) c[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const Colours colours = someColours();
  const std::string name = names[data[0] % 6];
  const Bytes rest(data + 1, data + size);
  switch ((data[0] / 6) % 4) {
    case 0: {  // a game file comes back as it was
      Kind kind = kindOfGameFile(name, rest, false);
      std::vector<SourcePart> parts = unpackFile(kind, name, rest, colours);
      const Bytes* info = parts.size() > 1 ? &parts[1].bytes : nullptr;
      try {
        if (packFile(kind, name, "form", parts[0].bytes, "info", info, colours) != rest) std::abort();
      } catch (const Failure&) {
        std::abort();
      }
      break;
    }
    case 1: {  // the bytes as the editable form
      bool ok = true;
      Kind kind = kindOfSource(name, formSuffix(kindOfGameFile(name, Bytes(7, 0xFD), false)), ok);
      try {
        packFile(kind, name, "form", rest, "info", nullptr, colours);
      } catch (const Failure& f) {
        if (f.message.empty()) std::abort();
      }
      break;
    }
    case 3: {  // the bytes as a Tiled map
      try {
        readTiledMap("map/rpg.map.tmx", rest);
      } catch (const Failure& f) {
        if (f.message.empty()) std::abort();
      }
      break;
    }
    default: {  // the bytes as the .info of a small game file's form
      Bytes small = {0xFD, 0, 0xA0, 0, 0, 8, 0, 1, 2, 3, 4, 5, 6, 7, 8};
      Kind kind = kindOfGameFile(name, small, false);
      std::vector<SourcePart> parts = unpackFile(kind, name, small, colours);
      try {
        packFile(kind, name, "form", parts[0].bytes, "info", &rest, colours);
      } catch (const Failure& f) {
        if (f.message.empty()) std::abort();
      }
      break;
    }
  }
  return 0;
}
