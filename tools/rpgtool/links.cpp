// The link table as a list of `column row "record"` lines, one for each
// record that is not all filler; the filler, the table's size and bytes
// beyond the 4096 records in the ".info".
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <iterator>

#include "tools/rpgtool/formats.h"

namespace rpgtool {

namespace {

// Record k belongs to column k % 64 and row k / 64, so the 4096 records run row by row. At 12
// bytes each the table is 49152 bytes.
constexpr std::size_t worldCells = 64 * 64;
constexpr std::size_t recordBytes = linkRecordBytes, tableBytes = recordBytes * worldCells;

// The link table is read by position, not by its length: all its bytes
// after the header are the table, and the length is only a header field.
ImageFile parseTable(const Bytes& bytes) {
  // The header's length would split the bytes into data and after, so both are set anew: the data
  // takes everything behind the header, and after is emptied so that no byte stands in both. The
  // file must hold at least the header, or the start of the range would lie past its end.
  ImageFile im = parseImageFile(bytes);
  im.data.assign(bytes.begin() + imageHeaderBytes, bytes.end());
  im.after.clear();
  return im;
}

}  // namespace

// The inverse of unquote: the bytes 41 22 00 become "A\"\x00", quotes included. Printable ASCII
// stays readable, and any other byte is escaped so that a record stays on one line.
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

// `"..."` with \" \\ \xHH; false with the reason when it does not parse.
bool unquote(const std::string& s, std::size_t& p, Bytes& out, std::string& why) {
  // p is moved along as the text is read and ends just past the closing quote, where packLinks
  // looks for stray text. After a failure out may hold part of the record.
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
      // p stands on the x here, so p + 2 is the second digit. The bound is tested first, which
      // keeps both digit lookups inside the string.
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

std::vector<SourcePart> unpackLinks(const std::string& name, const Bytes& file) {
  ImageFile im = parseTable(file);
  std::size_t d = im.data.size();
  std::size_t blanks = 0, zeros = 0;
  // Counts whole records inside the table only; a cut-off last record and the bytes beyond the
  // table have no say in the filler.
  for (std::size_t at = 0; at + recordBytes <= std::min(d, tableBytes); at += recordBytes) {
    auto r = im.data.begin() + static_cast<std::ptrdiff_t>(at);
    blanks += std::all_of(r, r + recordBytes, [](uint8_t b) { return b == ' '; });
    zeros += std::all_of(r, r + recordBytes, [](uint8_t b) { return b == 0; });
  }
  // A tie goes to the blank, which packLinks also assumes when the ".info" has no "fill" line.
  uint8_t filler = zeros > blanks ? 0 : ' ';
  std::string list =
      "# map links: column, row, the cell's 12-character record; a record whose\n"
      "# first character is a blank or below is no link. Cells not listed hold\n"
      "# blanks.\n";
  if (filler == 0) list = "# map links: column, row, the cell's 12-character record.\n";
  // Runs as long as a record starts inside the data, so a last record cut short is listed too,
  // with the bytes it has. With 18 bytes, cell 1 starts at 12 and is listed with 6.
  for (std::size_t k = 0; k < worldCells && k * recordBytes < d; ++k) {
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
  // packLinks takes a missing "bytes" line to mean the full table, so a short or long one must be
  // written down.
  if (d != tableBytes) info.line("bytes " + std::to_string(d));
  if (d > tableBytes) info.bytes("more", im.data.data() + tableBytes, d - tableBytes);
  return withInfo({".txt", bytesOf(list)}, info);
}

// Rebuilds what unpackLinks took apart: a table full of filler, the listed records laid over it,
// then the cut or extension to the size in the ".info", and last the header.
Bytes packLinks(const std::string& formName, const Bytes& form, InfoReader& info,
                const std::string& infoName) {
  long fill = info.number("fill", 0, 255).value_or(' ');
  std::size_t d = static_cast<std::size_t>(info.number("bytes", 0, 0x7FFFFFFF).value_or(tableBytes));
  // The table has its full size here even when d is smaller, so a record copied to any of the 4096
  // cells fits; the cut to d comes after the list is read.
  Bytes table(tableBytes, static_cast<uint8_t>(fill));
  // The line that gave each cell, counted from 1, so 0 means not given yet.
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
      // Digits alone are passed on, so a sign leaves q at p and is refused, and a number too large
      // for a long comes back as an error in ec.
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
    // Column 5, row 2 gives k = 2 * 64 + 5 = 133, whose record starts at byte 1596.
    std::size_t k = static_cast<std::size_t>(xy[1] * 64 + xy[0]);
    if (seenOn[k])
      fail(where, "cell (" + std::to_string(xy[0]) + ", " + std::to_string(xy[1]) +
                      ") is already given on line " + std::to_string(seenOn[k]));
    seenOn[k] = static_cast<int>(n + 1);
    // Tests where the record starts, not where it ends, since unpackLinks also lists a record that
    // the end of the table cuts short.
    if (k * recordBytes >= d)
      fail(where, "cell (" + std::to_string(xy[0]) + ", " + std::to_string(xy[1]) +
                      ") lies beyond the table's " + std::to_string(d) + " bytes");
    // A record shorter than 12 characters leaves the filler in the rest of its cell.
    std::copy(record.begin(), record.end(), table.begin() + static_cast<std::ptrdiff_t>(k * recordBytes));
  }
  Bytes more = info.hexBytes("more");
  // "more" needs a matching "bytes" line: without one d is the full table's size and the sum
  // cannot agree.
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

}  // namespace rpgtool
