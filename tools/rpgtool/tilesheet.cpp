// The tile sheet as one PNG of 8 x 8 tiles of 16 x 16, slot n at column
// n % 8 and row n / 8; an odd slot header or tail, and bytes beyond the
// 64 slots, in the ".info".
#include <algorithm>

#include "tools/rpgtool/formats.h"
#include "tools/rpgtool/pngcodec.h"

namespace rpgtool {

namespace {

constexpr std::size_t slotBytes = tileSlotBytes, slots = tileSlots, sheetBytes = tileSheetBytes;

}  // namespace

std::vector<SourcePart> unpackSheet(const std::string& name, const Bytes& file, const Colours& c) {
  ImageFile im = parseImageFile(file);
  std::size_t d = im.data.size();
  Bytes block(sheetBytes, 0);
  // A short file leaves the rest of the block zero, so the part it lacks shows as index 0. What
  // lies past the 64 slots goes to "more" below.
  std::copy_n(im.data.begin(), std::min(d, sheetBytes), block.begin());
  Bytes px(128 * 128);
  Info info(name + ": what its tile picture does not show");
  headerInfo(info, im, d);
  if (d != sheetBytes) info.line("bytes " + std::to_string(d));
  // A slot is a width and a height of two bytes each, 256 pixels from byte 4 and a tail from byte
  // 260. Slot 10 sits at column 2, row 1, so its first pixel lands at 16 * 128 + 32 = 2080 of px.
  for (std::size_t n = 0; n < slots; ++n) {
    const uint8_t* s = block.data() + n * slotBytes;
    for (int y = 0; y < 16; ++y)
      std::copy_n(s + 4 + 16 * y, 16, px.begin() + ((n / 8) * 16 + y) * 128 + (n % 8) * 16);
    // Slots past the file's end get no line; the "bytes" count already says where the file stops.
    if (n * slotBytes >= d) continue;
    // Low byte first: the bytes 128, 0 read as 128.
    int w = s[0] | (s[1] << 8), h = s[2] | (s[3] << 8);
    if (w != 128 || h != 16)
      info.line("slot " + std::to_string(n) + " header " + std::to_string(w) + " " + std::to_string(h));
    if (std::any_of(s + 260, s + slotBytes, [](uint8_t b) { return b != 0; }) && n * slotBytes + 260 < d)
      info.line("slot " + std::to_string(n) + " tail " + hex(s + 260, 4));
  }
  if (d > sheetBytes) info.bytes("more", im.data.data() + sheetBytes, d - sheetBytes);
  return withInfo({".png", encodeIndexedPng(128, 128, px, c)}, info);
}

Bytes packSheet(const std::string& formName, const Bytes& form, InfoReader& info,
                const std::string& infoName, const Colours& c, std::vector<std::string>* warnings) {
  // unpackSheet leaves "bytes" out for a sheet of the full size, so that is what its absence
  // means.
  std::size_t d = static_cast<std::size_t>(info.number("bytes", 0, largestData).value_or(sheetBytes));
  PngImage png = decodePng(formName, form);
  notePalette(formName, png, c, warnings);
  if (png.width != 128 || png.height != 128)
    fail(formName, "is " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                       ", not 128 x 128 (8 x 8 tiles of 16 x 16)");
  Bytes px = pngIndices(formName, png, c);
  Bytes block(sheetBytes, 0);
  for (std::size_t n = 0; n < slots; ++n) {
    uint8_t* s = block.data() + n * slotBytes;
    // The header and zero tail that unpackSheet does not mention in the ".info"; bytes 1 and 3 are
    // zero already.
    s[0] = 128;
    s[2] = 16;
    for (int y = 0; y < 16; ++y)
      std::copy_n(px.begin() + ((n / 8) * 16 + y) * 128 + (n % 8) * 16, 16, s + 4 + 16 * y);
  }
  // Comes after the defaults so that what the ".info" says replaces them.
  for (const auto& l : info.take("slot")) {
    if (l.words.size() < 3) info.refuse(l, "\"slot\" takes a slot number and what it holds");
    std::size_t n = static_cast<std::size_t>(info.value(l, l.words[1], 0, 63));
    uint8_t* s = block.data() + n * slotBytes;
    if (l.words[2] == "header" && l.words.size() == 5) {
      long w = info.value(l, l.words[3], 0, 0xFFFF), h = info.value(l, l.words[4], 0, 0xFFFF);
      // A width of 300 is stored as 44, 1.
      s[0] = static_cast<uint8_t>(w & 0xFF), s[1] = static_cast<uint8_t>(w >> 8);
      s[2] = static_cast<uint8_t>(h & 0xFF), s[3] = static_cast<uint8_t>(h >> 8);
    } else if (l.words[2] == "tail" && l.words.size() == 4) {
      Bytes tail;
      info.appendHex(l, l.words[3], tail);
      if (tail.size() != 4) info.refuse(l, "a slot's tail is 4 bytes");
      std::copy(tail.begin(), tail.end(), s + 260);
    } else {
      info.refuse(l, "\"slot N header WIDTH HEIGHT\" or \"slot N tail 8-HEX-DIGITS\"");
    }
  }
  Bytes more = info.hexBytes("more");
  // The two must add up: 10 bytes of "more" need "bytes" to be sheetBytes + 10.
  if (!more.empty() && d != sheetBytes + more.size())
    fail(infoName, "\"more\" holds " + std::to_string(more.size()) + " bytes but \"bytes\" says " +
                       std::to_string(d));
  // A shorter file is cut at its old length, even in the middle of a slot, which drops the header
  // and pixels made up for the part it lacked.
  block.resize(std::min(d, sheetBytes));
  block.insert(block.end(), more.begin(), more.end());
  // Reached when "bytes" is above the sheet's size and no "more" fills the difference.
  if (block.size() < d) fail(infoName, "\"bytes\" is " + std::to_string(d) + ", more than the sheet holds");
  return buildImageFile(info, block, formName);
}

}  // namespace rpgtool
