// The map as a text grid: 64 rows of 64 signed numbers, aligned; a map of
// another size as its cells in rows of 64, the count in the ".info".
#include <algorithm>
#include <charconv>

#include "tools/rpgtool/formats.h"

namespace rpgtool {

namespace {

constexpr std::size_t worldCells = 64 * 64;

// Whole-line numbers of a text form, blanks between; false if one is not.
bool splitNumbers(const std::string& line, std::vector<long>& out, std::string& bad) {
  out.clear();
  for (const std::string& w : wordsOf(line)) {
    long v = 0;
    auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    // from_chars stops at the first character it cannot use, so the pointer test is what refuses
    // "12x". A number too big for a long comes back as an error.
    if (ec != std::errc() || ptr != w.data() + w.size()) {
      bad = w;
      return false;
    }
    out.push_back(v);
  }
  return true;
}

}  // namespace

// Works in two passes: the first decodes the cells and finds the longest number, the second pads
// each number to that width so the columns line up.
std::vector<SourcePart> unpackGrid(const std::string& name, const Bytes& file) {
  ImageFile im = parseImageFile(file);
  std::size_t cells = im.data.size() / 2;
  std::vector<int16_t> v(cells);
  std::size_t width = 1;
  for (std::size_t i = 0; i < cells; ++i) {
    // Low byte first: the bytes 0xfe 0xff make -2.
    v[i] = static_cast<int16_t>(im.data[2 * i] | (im.data[2 * i + 1] << 8));
    width = std::max(width, std::to_string(v[i]).size());
  }
  std::string grid;
  for (std::size_t i = 0; i < cells; ++i) {
    std::string n = std::to_string(v[i]);
    // With a width of 3, a 7 gets two blanks before it at the start of a row and three elsewhere.
    grid += std::string(width - n.size() + (i % 64 ? 1 : 0), ' ') + n;
    if (i % 64 == 63 || i + 1 == cells) grid += "\n";
  }
  Info info(name + ": what its grid does not show");
  headerInfo(info, im, im.data.size());
  // Written only for another count, since packGrid takes 4096 when "cells" is not given.
  if (cells != worldCells) info.line("cells " + std::to_string(cells));
  // Halving the size left out the last byte of data of odd length; packGrid puts it back after the
  // cells.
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
    // Raised only when another row follows, so a short final row passes. lastShort counts from 1,
    // and 0 means no short row yet.
    if (lastShort) fail(formName + ":" + std::to_string(lastShort),
                        "a row of fewer than 64 cells can only be the last");
    if (!splitNumbers(lines[n], numbers, bad))
      fail(where, "\"" + bad + "\" is not a number from -32768 to 32767");
    if (numbers.size() > 64) fail(where, "a row of " + std::to_string(numbers.size()) + " cells, more than 64");
    for (long v : numbers) {
      // splitNumbers lets any long through, so the 16-bit range is tested before the value is cut
      // into two bytes.
      if (v < -32768 || v > 32767)
        fail(where, std::to_string(v) + " is not a number from -32768 to 32767");
      data.push_back(static_cast<uint8_t>(v & 0xFF));
      data.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    if (numbers.size() < 64) lastShort = n + 1;
  }
  // A short last row passes only when "cells" asks for it: 100 cells are a row of 64 and one of
  // 36.
  if (data.size() / 2 != cells)
    fail(formName, "holds " + std::to_string(data.size() / 2) + " cells, not " + std::to_string(cells) +
                       (cells == worldCells ? " (64 rows of 64)" : ""));
  Bytes odd = info.hexBytes("odd");
  if (odd.size() > 1) fail(infoName, "\"odd\" holds one byte");
  data.insert(data.end(), odd.begin(), odd.end());
  return buildImageFile(info, data, formName);
}

}  // namespace rpgtool
