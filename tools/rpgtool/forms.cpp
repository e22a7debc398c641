#include "tools/rpgtool/forms.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

namespace rpgtool {

void fail(const std::string& file, const std::string& why) { throw Failure{file + ": " + why}; }

namespace {

constexpr std::size_t headerBytes = 7;
constexpr int worldCells = 64 * 64;
constexpr std::size_t slotBytes = 264, slots = 64, sheetBytes = slotBytes * slots;
constexpr std::size_t recordBytes = 12, tableBytes = recordBytes * worldCells;
constexpr std::size_t pictureWidth = 320, titleBytes = 64000;
constexpr std::size_t largestData = 65535;  // the header's length is a word

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool isTitle(const std::string& name) { return lower(name) == "graphics/kv.pic"; }

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string hex(const uint8_t* b, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

std::string hexWord(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04x", v);
  return buf;
}

// ---- the ".info" text: one "key value..." a line, '#' comments.

class Info {
 public:
  explicit Info(std::string heading) { out_ = "# " + heading + "\n"; }
  void line(const std::string& l) {
    out_ += l + "\n";
    used_ = true;
  }
  // Long byte runs as several lines of 32 bytes.
  void bytes(const std::string& key, const uint8_t* b, std::size_t n) {
    for (std::size_t at = 0; at < n; at += 32) line(key + " " + hex(b + at, std::min<std::size_t>(32, n - at)));
  }
  bool used() const { return used_; }
  Bytes finished() const { return bytesOf(out_); }

 private:
  std::string out_;
  bool used_ = false;
};

struct InfoLine {
  int number;
  std::vector<std::string> words;
};

// Reads an ".info"; the caller takes the keys it knows and refuses the rest.
class InfoReader {
 public:
  InfoReader(const std::string& name, const Bytes* info) : name_(name) {
    if (!info) return;
    std::string t = text(*info);
    int number = 0;
    std::size_t at = 0;
    while (at <= t.size()) {
      std::size_t end = t.find('\n', at);
      if (end == std::string::npos) end = t.size();
      std::string l = t.substr(at, end - at);
      at = end + 1;
      ++number;
      if (!l.empty() && l.back() == '\r') l.pop_back();
      std::vector<std::string> words;
      std::size_t p = 0;
      while (p < l.size()) {
        while (p < l.size() && (l[p] == ' ' || l[p] == '\t')) ++p;
        std::size_t q = p;
        while (q < l.size() && l[q] != ' ' && l[q] != '\t') ++q;
        if (q > p) words.push_back(l.substr(p, q - p));
        p = q;
      }
      if (words.empty() || words[0][0] == '#') continue;
      lines_.push_back({number, words});
    }
  }

  [[noreturn]] void refuse(const InfoLine& l, const std::string& why) const {
    fail(name_ + ":" + std::to_string(l.number), why);
  }

  // Every line with this key; marks them taken.
  std::vector<InfoLine> take(const std::string& key) {
    std::vector<InfoLine> found;
    for (std::size_t i = 0; i < lines_.size(); ++i)
      if (lines_[i].words[0] == key) {
        found.push_back(lines_[i]);
        taken_.insert(i);
      }
    return found;
  }

  // The one value of a key that takes one number, or nothing.
  std::optional<long> number(const std::string& key, long low, long high) {
    auto found = take(key);
    if (found.empty()) return std::nullopt;
    if (found.size() > 1) refuse(found[1], "\"" + key + "\" given twice");
    if (found[0].words.size() != 2) refuse(found[0], "\"" + key + "\" takes one number");
    return value(found[0], found[0].words[1], low, high);
  }

  // Concatenated hex bytes of all lines with the key.
  Bytes hexBytes(const std::string& key) {
    Bytes out;
    for (const auto& l : take(key)) {
      if (l.words.size() != 2) refuse(l, "\"" + key + "\" takes one run of hexadecimal bytes");
      appendHex(l, l.words[1], out);
    }
    return out;
  }

  long value(const InfoLine& l, const std::string& word, long low, long high) const {
    long v = 0;
    const char* first = word.data();
    const char* last = word.data() + word.size();
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
      first += 2;
      base = 16;
    }
    auto [ptr, ec] = std::from_chars(first, last, v, base);
    if (ec != std::errc() || ptr != last || first == last || v < low || v > high)
      refuse(l, "\"" + word + "\" is not a number from " + std::to_string(low) + " to " +
                    std::to_string(high));
    return v;
  }

  void appendHex(const InfoLine& l, const std::string& word, Bytes& out) const {
    auto digit = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (word.size() % 2) refuse(l, "an odd number of hexadecimal digits");
    for (std::size_t i = 0; i < word.size(); i += 2) {
      int hi = digit(word[i]), lo = digit(word[i + 1]);
      if (hi < 0 || lo < 0) refuse(l, "\"" + word + "\" is not hexadecimal bytes");
      out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
  }

  // Refuses any line no key took.
  void finish() const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
      if (!taken_.count(i)) refuse(lines_[i], "unknown line \"" + lines_[i].words[0] + "\"");
  }

 private:
  std::string name_;
  std::vector<InfoLine> lines_;
  std::set<std::size_t> taken_;
};

// ---- header fields common to all image files

void headerInfo(Info& info, const ImageFile& im, std::size_t dataShown) {
  if (im.format != 0xFD) info.line("format " + std::to_string(im.format));
  if (im.segment != 0xA000) info.line("segment " + hexWord(im.segment));
  if (im.offset != 0) info.line("offset " + hexWord(im.offset));
  if (im.length != dataShown) info.line("length " + std::to_string(im.length));
  info.bytes("after", im.after.data(), im.after.size());
}

// The 7-byte header, with room reserved for the bytes that follow it.
Bytes imageHeader(long format, long segment, long offset, long length, std::size_t rest) {
  Bytes out;
  out.reserve(headerBytes + rest);
  out.push_back(static_cast<uint8_t>(format));
  for (long w : {segment, offset, length}) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
  }
  return out;
}

Bytes buildImageFile(InfoReader& info, const Bytes& data, const std::string& formName) {
  if (data.size() > largestData)
    fail(formName, "holds " + std::to_string(data.size()) +
                       " data bytes; an image file holds at most 65535");
  long format = info.number("format", 0, 255).value_or(0xFD);
  long segment = info.number("segment", 0, 0xFFFF).value_or(0xA000);
  long offset = info.number("offset", 0, 0xFFFF).value_or(0);
  long length = info.number("length", 0, 0xFFFF).value_or(static_cast<long>(data.size()));
  Bytes after = info.hexBytes("after");
  Bytes out = imageHeader(format, segment, offset, length, data.size() + after.size());
  std::copy(data.begin(), data.end(), std::back_inserter(out));
  std::copy(after.begin(), after.end(), std::back_inserter(out));
  return out;
}

// The link table is read by position, not by its length: all its bytes
// after the header are the table, and the length is only a header field.
ImageFile parseTable(const Bytes& bytes) {
  ImageFile im = parseImageFile(bytes);
  im.data.assign(bytes.begin() + headerBytes, bytes.end());
  im.after.clear();
  return im;
}

std::vector<SourcePart> withInfo(SourcePart form, const Info& info) {
  std::vector<SourcePart> parts{std::move(form)};
  if (info.used()) parts.push_back({".info", info.finished()});
  return parts;
}

// ---- pictures

std::size_t pictureWidthFor(std::size_t pixels) {
  return pixels >= pictureWidth ? pictureWidth : std::max<std::size_t>(pixels, 1);
}

std::vector<SourcePart> unpackPicture(const std::string& name, const Bytes& file, const Colours& c) {
  ImageFile im = parseImageFile(file);
  std::size_t d = im.data.size();
  std::size_t w = pictureWidthFor(d), h = std::max<std::size_t>(1, (d + w - 1) / w);
  Bytes px(w * h, 0);
  std::copy(im.data.begin(), im.data.end(), px.begin());
  Info info(name + ": what its picture does not show");
  headerInfo(info, im, d);
  // Without it the picture is whole rows of 320 (the title, 200 of them).
  if (d % pictureWidth || d == 0 || (isTitle(name) && d != titleBytes))
    info.line("pixels " + std::to_string(d));
  return withInfo({".png", encodeIndexedPng(int(w), int(h), px, c)}, info);
}

Bytes packPicture(const std::string& name, const std::string& formName, const Bytes& form,
                  InfoReader& info, const Colours& c) {
  auto pixels = info.number("pixels", 0, largestData);
  PngImage png = decodePng(formName, form);
  std::string size = std::to_string(png.width) + " x " + std::to_string(png.height);
  std::size_t d;
  if (pixels) {
    d = static_cast<std::size_t>(*pixels);
    std::size_t w = pictureWidthFor(d), h = std::max<std::size_t>(1, (d + w - 1) / w);
    if (std::size_t(png.width) != w || std::size_t(png.height) != h)
      fail(formName, "is " + size + "; its " + std::to_string(d) + " pixels need " +
                         std::to_string(w) + " x " + std::to_string(h));
  } else if (isTitle(name)) {
    if (png.width != 320 || png.height != 200) fail(formName, "is " + size + ", not 320 x 200");
    d = titleBytes;
  } else {
    if (std::size_t(png.width) != pictureWidth) fail(formName, "is " + size + ", not 320 wide");
    d = std::size_t(png.width) * png.height;
  }
  Bytes idx = pngIndices(formName, png, c);
  idx.resize(d);
  return buildImageFile(info, idx, formName);
}

// ---- palettes

const char* const componentNames[3] = {"red", "green", "blue"};

std::vector<SourcePart> unpackPalette(const std::string& name, const Bytes& file) {
  ImageFile im = parseImageFile(file);
  std::size_t entries = im.data.size() / 4;
  std::string base = name.substr(name.find_last_of('/') + 1);
  std::string gpl = "GIMP Palette\nName: " + base + "\nColumns: 16\n#\n";
  Info info(name + ": what its colours do not show");
  headerInfo(info, im, im.data.size());
  for (std::size_t i = 0; i < entries; ++i) {
    const uint8_t* e = im.data.data() + 4 * i;
    char line[40];
    std::snprintf(line, sizeof line, "%3u %3u %3u\t%zu\n", e[0] > 63 ? 255u : eightBit(e[0]),
                  e[1] > 63 ? 255u : eightBit(e[1]), e[2] > 63 ? 255u : eightBit(e[2]), i);
    gpl += line;
    for (int k = 0; k < 3; ++k)
      if (e[k] > 63)
        info.line("entry " + std::to_string(i) + " " + componentNames[k] + " " + std::to_string(e[k]));
    if (e[3]) info.line("entry " + std::to_string(i) + " fourth " + std::to_string(e[3]));
  }
  info.bytes("rest", im.data.data() + 4 * entries, im.data.size() - 4 * entries);
  return withInfo({".gpl", bytesOf(gpl)}, info);
}

// Whole-line numbers of a text form, blanks between; false if one is not.
bool splitNumbers(const std::string& line, std::vector<long>& out, std::string& bad) {
  out.clear();
  std::size_t p = 0;
  while (p < line.size()) {
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    std::size_t q = p;
    while (q < line.size() && line[q] != ' ' && line[q] != '\t') ++q;
    if (q == p) break;
    long v = 0;
    auto [ptr, ec] = std::from_chars(line.data() + p, line.data() + q, v);
    if (ec != std::errc() || ptr != line.data() + q) {
      bad = line.substr(p, q - p);
      return false;
    }
    out.push_back(v);
    p = q;
  }
  return true;
}

// The lines of a text form, without line ends; numbered from 1.
std::vector<std::string> linesOf(const Bytes& form) {
  std::vector<std::string> lines;
  std::string t = text(form);
  std::size_t at = 0;
  while (at < t.size()) {
    std::size_t end = t.find('\n', at);
    if (end == std::string::npos) end = t.size();
    std::string l = t.substr(at, end - at);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
    at = end + 1;
  }
  return lines;
}

bool blankOrComment(const std::string& l) {
  std::size_t p = l.find_first_not_of(" \t");
  return p == std::string::npos || l[p] == '#';
}

Bytes packPalette(const std::string& formName, const Bytes& form, InfoReader& info,
                  const std::string& infoName) {
  std::vector<std::string> lines = linesOf(form);
  if (lines.empty() || lines[0] != "GIMP Palette")
    fail(formName + ":1", "a GIMP palette begins with the line \"GIMP Palette\"");
  Bytes data;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::string& l = lines[n];
    std::string where = formName + ":" + std::to_string(n + 1);
    if (blankOrComment(l) || l.rfind("Name:", 0) == 0 || l.rfind("Columns:", 0) == 0) continue;
    // "R G B" and then, after a blank, the colour's name.
    std::vector<long> rgb;
    std::string bad;
    std::size_t p = 0;
    for (int k = 0; k < 3; ++k) {
      while (p < l.size() && (l[p] == ' ' || l[p] == '\t')) ++p;
      std::size_t q = p;
      while (q < l.size() && l[q] != ' ' && l[q] != '\t') ++q;
      long v = -1;
      auto [ptr, ec] = std::from_chars(l.data() + p, l.data() + q, v);
      if (q == p || ec != std::errc() || ptr != l.data() + q || v < 0 || v > 255)
        fail(where, "\"" + l + "\" is not a colour: three numbers from 0 to 255");
      rgb.push_back(v);
      p = q;
    }
    if (data.size() / 4 >= largestData / 4) fail(where, "more colours than an image file holds");
    for (long v : rgb) data.push_back(static_cast<uint8_t>(v >> 2));
    data.push_back(0);
  }
  std::size_t entries = data.size() / 4;
  for (const auto& l : info.take("entry")) {
    if (l.words.size() != 4) info.refuse(l, "\"entry\" takes an index, a field and a value");
    long i = info.value(l, l.words[1], 0, static_cast<long>(entries) - 1);
    long v = info.value(l, l.words[3], 0, 255);
    int field = l.words[2] == "red" ? 0 : l.words[2] == "green" ? 1 : l.words[2] == "blue" ? 2
              : l.words[2] == "fourth" ? 3 : -1;
    if (field < 0) info.refuse(l, "\"" + l.words[2] + "\" is not red, green, blue or fourth");
    data[4 * static_cast<std::size_t>(i) + static_cast<std::size_t>(field)] = static_cast<uint8_t>(v);
  }
  Bytes rest = info.hexBytes("rest");
  if (rest.size() > 3) fail(infoName, "\"rest\" holds at most 3 bytes");
  data.insert(data.end(), rest.begin(), rest.end());
  return buildImageFile(info, data, formName);
}

// ---- the cell grid

std::vector<SourcePart> unpackGrid(const std::string& name, const Bytes& file) {
  ImageFile im = parseImageFile(file);
  std::size_t cells = im.data.size() / 2;
  std::vector<int16_t> v(cells);
  std::size_t width = 1;
  for (std::size_t i = 0; i < cells; ++i) {
    v[i] = static_cast<int16_t>(im.data[2 * i] | (im.data[2 * i + 1] << 8));
    width = std::max(width, std::to_string(v[i]).size());
  }
  std::string grid;
  for (std::size_t i = 0; i < cells; ++i) {
    std::string n = std::to_string(v[i]);
    grid += std::string(width - n.size() + (i % 64 ? 1 : 0), ' ') + n;
    if (i % 64 == 63 || i + 1 == cells) grid += "\n";
  }
  Info info(name + ": what its grid does not show");
  headerInfo(info, im, im.data.size());
  if (cells != std::size_t(worldCells)) info.line("cells " + std::to_string(cells));
  if (im.data.size() % 2) info.bytes("odd", &im.data.back(), 1);
  return withInfo({".txt", bytesOf(grid)}, info);
}

Bytes packGrid(const std::string& formName, const Bytes& form, InfoReader& info,
               const std::string& infoName) {
  std::size_t cells = static_cast<std::size_t>(info.number("cells", 0, largestData / 2).value_or(worldCells));
  std::vector<std::string> lines = linesOf(form);
  Bytes data;
  std::size_t lastShort = 0;  // the line that had fewer than 64 numbers
  std::vector<long> numbers;
  std::string bad;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (blankOrComment(lines[n])) continue;
    std::string where = formName + ":" + std::to_string(n + 1);
    if (lastShort) fail(formName + ":" + std::to_string(lastShort),
                        "a row of fewer than 64 cells can only be the last");
    if (!splitNumbers(lines[n], numbers, bad))
      fail(where, "\"" + bad + "\" is not a number from -32768 to 32767");
    if (numbers.size() > 64) fail(where, "a row of " + std::to_string(numbers.size()) + " cells, more than 64");
    for (long v : numbers) {
      if (v < -32768 || v > 32767)
        fail(where, std::to_string(v) + " is not a number from -32768 to 32767");
      data.push_back(static_cast<uint8_t>(v & 0xFF));
      data.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    if (numbers.size() < 64) lastShort = n + 1;
  }
  if (data.size() / 2 != cells)
    fail(formName, "holds " + std::to_string(data.size() / 2) + " cells, not " + std::to_string(cells) +
                       (cells == std::size_t(worldCells) ? " (64 rows of 64)" : ""));
  Bytes odd = info.hexBytes("odd");
  if (odd.size() > 1) fail(infoName, "\"odd\" holds one byte");
  data.insert(data.end(), odd.begin(), odd.end());
  return buildImageFile(info, data, formName);
}

// ---- the tile sheet: 8 x 8 slots of 16 x 16, slot n at column n % 8.

std::vector<SourcePart> unpackSheet(const std::string& name, const Bytes& file, const Colours& c) {
  ImageFile im = parseImageFile(file);
  std::size_t d = im.data.size();
  Bytes block(sheetBytes, 0);
  std::copy_n(im.data.begin(), std::min(d, sheetBytes), block.begin());
  Bytes px(128 * 128);
  Info info(name + ": what its tile picture does not show");
  headerInfo(info, im, d);
  if (d != sheetBytes) info.line("bytes " + std::to_string(d));
  for (std::size_t n = 0; n < slots; ++n) {
    const uint8_t* s = block.data() + n * slotBytes;
    for (int y = 0; y < 16; ++y)
      std::copy_n(s + 4 + 16 * y, 16, px.begin() + ((n / 8) * 16 + y) * 128 + (n % 8) * 16);
    if (n * slotBytes >= d) continue;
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
                const std::string& infoName, const Colours& c) {
  std::size_t d = static_cast<std::size_t>(info.number("bytes", 0, largestData).value_or(sheetBytes));
  PngImage png = decodePng(formName, form);
  if (png.width != 128 || png.height != 128)
    fail(formName, "is " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                       ", not 128 x 128 (8 x 8 tiles of 16 x 16)");
  Bytes px = pngIndices(formName, png, c);
  Bytes block(sheetBytes, 0);
  for (std::size_t n = 0; n < slots; ++n) {
    uint8_t* s = block.data() + n * slotBytes;
    s[0] = 128;
    s[2] = 16;
    for (int y = 0; y < 16; ++y)
      std::copy_n(px.begin() + ((n / 8) * 16 + y) * 128 + (n % 8) * 16, 16, s + 4 + 16 * y);
  }
  for (const auto& l : info.take("slot")) {
    if (l.words.size() < 3) info.refuse(l, "\"slot\" takes a slot number and what it holds");
    std::size_t n = static_cast<std::size_t>(info.value(l, l.words[1], 0, 63));
    uint8_t* s = block.data() + n * slotBytes;
    if (l.words[2] == "header" && l.words.size() == 5) {
      long w = info.value(l, l.words[3], 0, 0xFFFF), h = info.value(l, l.words[4], 0, 0xFFFF);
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
  if (!more.empty() && d != sheetBytes + more.size())
    fail(infoName, "\"more\" holds " + std::to_string(more.size()) + " bytes but \"bytes\" says " +
                       std::to_string(d));
  block.resize(std::min(d, sheetBytes));
  block.insert(block.end(), more.begin(), more.end());
  if (block.size() < d) fail(infoName, "\"bytes\" is " + std::to_string(d) + ", more than the sheet holds");
  return buildImageFile(info, block, formName);
}

// ---- the link table: the records that are not all filler, one a line.

std::string quoteRecord(const uint8_t* r, std::size_t n) {
  std::string s = "\"";
  for (std::size_t i = 0; i < n; ++i) {
    uint8_t b = r[i];
    if (b == '"' || b == '\\') {
      s += '\\';
      s += static_cast<char>(b);
    } else if (b >= 32 && b <= 126) {
      s += static_cast<char>(b);
    } else {
      s += "\\x" + hex(&b, 1);
    }
  }
  return s + "\"";
}

std::vector<SourcePart> unpackLinks(const std::string& name, const Bytes& file) {
  ImageFile im = parseTable(file);
  std::size_t d = im.data.size();
  std::size_t blanks = 0, zeros = 0;
  for (std::size_t at = 0; at + recordBytes <= std::min(d, tableBytes); at += recordBytes) {
    auto r = im.data.begin() + static_cast<std::ptrdiff_t>(at);
    blanks += std::all_of(r, r + recordBytes, [](uint8_t b) { return b == ' '; });
    zeros += std::all_of(r, r + recordBytes, [](uint8_t b) { return b == 0; });
  }
  uint8_t filler = zeros > blanks ? 0 : ' ';
  std::string list =
      "# map links: column, row, the cell's 12-character record; a record whose\n"
      "# first character is a blank or below is no link. Cells not listed hold\n"
      "# blanks.\n";
  if (filler == 0) list = "# map links: column, row, the cell's 12-character record.\n";
  for (std::size_t k = 0; k < std::size_t(worldCells) && k * recordBytes < d; ++k) {
    const uint8_t* r = im.data.data() + k * recordBytes;
    std::size_t n = std::min(recordBytes, d - k * recordBytes);
    if (std::all_of(r, r + n, [&](uint8_t b) { return b == filler; })) continue;
    char at[16];
    std::snprintf(at, sizeof at, "%2zu %2zu ", k % 64, k / 64);
    list += at + quoteRecord(r, n) + "\n";
  }
  Info info(name + ": what its list does not show");
  headerInfo(info, im, d);
  if (filler == 0) info.line("fill 0");
  if (d != tableBytes) info.line("bytes " + std::to_string(d));
  if (d > tableBytes) info.bytes("more", im.data.data() + tableBytes, d - tableBytes);
  return withInfo({".txt", bytesOf(list)}, info);
}

// `"..."` with \" \\ \xHH; false with the reason when it does not parse.
bool unquote(const std::string& s, std::size_t& p, Bytes& out, std::string& why) {
  if (p >= s.size() || s[p] != '"') {
    why = "the record must be in double quotes";
    return false;
  }
  ++p;
  while (p < s.size() && s[p] != '"') {
    char ch = s[p++];
    if (ch != '\\') {
      out.push_back(static_cast<uint8_t>(ch));
      continue;
    }
    if (p < s.size() && (s[p] == '"' || s[p] == '\\')) {
      out.push_back(static_cast<uint8_t>(s[p++]));
    } else if (p + 2 < s.size() + 0 && s[p] == 'x' && std::isxdigit(static_cast<unsigned char>(s[p + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[p + 2]))) {
      out.push_back(static_cast<uint8_t>(std::stoi(s.substr(p + 1, 2), nullptr, 16)));
      p += 3;
    } else {
      why = "a backslash stands before \", \\ or xHH only";
      return false;
    }
  }
  if (p >= s.size()) {
    why = "the record's closing quote is missing";
    return false;
  }
  ++p;
  return true;
}

Bytes packLinks(const std::string& formName, const Bytes& form, InfoReader& info,
                const std::string& infoName) {
  long fill = info.number("fill", 0, 255).value_or(' ');
  std::size_t d = static_cast<std::size_t>(info.number("bytes", 0, 0x7FFFFFFF).value_or(tableBytes));
  Bytes table(tableBytes, static_cast<uint8_t>(fill));
  std::vector<int> seenOn(worldCells, 0);
  std::vector<std::string> lines = linesOf(form);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& l = lines[n];
    if (blankOrComment(l)) continue;
    std::string where = formName + ":" + std::to_string(n + 1);
    long xy[2] = {0, 0};
    std::size_t p = 0;
    for (long& v : xy) {
      while (p < l.size() && (l[p] == ' ' || l[p] == '\t')) ++p;
      std::size_t q = p;
      while (q < l.size() && std::isdigit(static_cast<unsigned char>(l[q]))) ++q;
      auto [ptr, ec] = std::from_chars(l.data() + p, l.data() + q, v);
      if (q == p || ec != std::errc() || ptr != l.data() + q || v > 63)
        fail(where, "a link is a column and a row from 0 to 63, then the record in quotes");
      p = q;
    }
    while (p < l.size() && (l[p] == ' ' || l[p] == '\t')) ++p;
    Bytes record;
    std::string why;
    if (!unquote(l, p, record, why)) fail(where, why);
    if (l.find_first_not_of(" \t", p) != std::string::npos) fail(where, "text after the record");
    if (record.size() > recordBytes)
      fail(where, "the record has " + std::to_string(record.size()) + " characters, more than 12");
    std::size_t k = static_cast<std::size_t>(xy[1] * 64 + xy[0]);
    if (seenOn[k])
      fail(where, "cell (" + std::to_string(xy[0]) + ", " + std::to_string(xy[1]) +
                      ") is already given on line " + std::to_string(seenOn[k]));
    seenOn[k] = static_cast<int>(n + 1);
    if (k * recordBytes >= d)
      fail(where, "cell (" + std::to_string(xy[0]) + ", " + std::to_string(xy[1]) +
                      ") lies beyond the table's " + std::to_string(d) + " bytes");
    std::copy(record.begin(), record.end(), table.begin() + static_cast<std::ptrdiff_t>(k * recordBytes));
  }
  Bytes more = info.hexBytes("more");
  if (!more.empty() && d != tableBytes + more.size())
    fail(infoName, "\"more\" holds " + std::to_string(more.size()) + " bytes but \"bytes\" says " +
                       std::to_string(d));
  if (more.empty() && d > tableBytes)
    fail(infoName, "\"bytes\" is " + std::to_string(d) + ", more than the table holds");
  table.resize(std::min(d, tableBytes));
  table.insert(table.end(), more.begin(), more.end());
  // The table is read by position: its length is only a header field, and
  // the data part may be longer than a word can say.
  long length = info.number("length", 0, 0xFFFF).value_or(static_cast<long>(table.size() & 0xFFFF));
  long format = info.number("format", 0, 255).value_or(0xFD);
  long segment = info.number("segment", 0, 0xFFFF).value_or(0xA000);
  long offset = info.number("offset", 0, 0xFFFF).value_or(0);
  Bytes out = imageHeader(format, segment, offset, length, table.size());
  std::copy(table.begin(), table.end(), std::back_inserter(out));
  return out;
}

}  // namespace

bool isImageFile(const Bytes& bytes) { return bytes.size() >= headerBytes; }

ImageFile parseImageFile(const Bytes& b) {
  ImageFile im;
  if (b.size() < headerBytes) return im;
  im.format = b[0];
  im.segment = static_cast<uint16_t>(b[1] | (b[2] << 8));
  im.offset = static_cast<uint16_t>(b[3] | (b[4] << 8));
  im.length = static_cast<uint16_t>(b[5] | (b[6] << 8));
  im.available = b.size() - headerBytes;
  std::size_t take = std::min<std::size_t>(im.length, im.available);
  auto start = b.begin() + headerBytes;
  im.data.assign(start, start + static_cast<std::ptrdiff_t>(take));
  im.after.assign(start + static_cast<std::ptrdiff_t>(take), b.end());
  return im;
}

Kind kindOfGameFile(const std::string& name, const Bytes& bytes, bool executable) {
  if (executable || !isImageFile(bytes)) return Kind::asItIs;
  std::string n = lower(name);
  if (n == "map/rpg.map") return Kind::cellGrid;
  if (n == "map/rpg.pmp") return Kind::tileSheet;
  if (n == "map/rpg.lnk") return Kind::linkTable;
  if (endsWith(n, ".pal")) return Kind::palette;
  if (bytes[0] == 0xFD || isTitle(n)) return Kind::picture;
  return Kind::asItIs;
}

Colours shownColours(const Bytes& paletteFile) {
  Colours c{};
  ImageFile im = parseImageFile(paletteFile);
  for (std::size_t i = 0; i < 256 && 4 * i + 2 < im.data.size(); ++i)
    for (int k = 0; k < 3; ++k) c[i][k] = eightBit(std::min<uint8_t>(im.data[4 * i + k], 63));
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

Kind kindOfSource(const std::string& gameName, const std::string& suffix, bool& ok) {
  std::string n = lower(gameName);
  ok = true;
  if (suffix == ".png") return n == "map/rpg.pmp" ? Kind::tileSheet : Kind::picture;
  if (suffix == ".gpl") return Kind::palette;
  if (suffix == ".txt") {
    if (n == "map/rpg.map") return Kind::cellGrid;
    if (n == "map/rpg.lnk") return Kind::linkTable;
  }
  if (suffix == ".raw" || suffix.empty()) return Kind::asItIs;
  ok = false;
  return Kind::asItIs;
}

bool needsRawSuffix(const std::string& name) {
  std::string n = lower(name);
  for (const char* s : {".png", ".gpl", ".txt", ".info", ".raw"})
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
  return {{needsRawSuffix(name) ? ".raw" : "", file}};
}

Bytes packFile(Kind kind, const std::string& name, const std::string& formName, const Bytes& form,
               const std::string& infoName, const Bytes* info, const Colours& colours) {
  if (kind == Kind::asItIs) {
    if (info) fail(infoName, "a file kept as it is has no \".info\"");
    return form;
  }
  InfoReader reader(infoName, info);
  Bytes out;
  switch (kind) {
    case Kind::picture: out = packPicture(name, formName, form, reader, colours); break;
    case Kind::palette: out = packPalette(formName, form, reader, infoName); break;
    case Kind::cellGrid: out = packGrid(formName, form, reader, infoName); break;
    case Kind::tileSheet: out = packSheet(formName, form, reader, infoName, colours); break;
    case Kind::linkTable: out = packLinks(formName, form, reader, infoName); break;
    case Kind::asItIs: break;
  }
  reader.finish();
  return out;
}

}  // namespace rpgtool
