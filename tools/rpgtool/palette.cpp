// Palette files as GIMP palettes: one "R G B index" line an entry, 8-bit
// components; what 8 bits cannot say (a component above 63, the fourth
// byte of an entry, bytes after the last whole entry) in the ".info".
#include <charconv>
#include <cstdio>

#include "tools/rpgtool/formats.h"

namespace rpgtool {

namespace {

// The words of an "entry" line, in the byte order of an entry. packPalette maps the same three
// words back to offsets 0 to 2, so both must change together.
const char* const componentNames[3] = {"red", "green", "blue"};

}  // namespace

std::vector<SourcePart> unpackPalette(const std::string& name, const Bytes& file) {
  ImageFile im = parseImageFile(file);
  std::size_t entries = im.data.size() / 4;
  // Without a '/' find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  std::string base = name.substr(name.find_last_of('/') + 1);
  std::string gpl = "GIMP Palette\nName: " + base + "\nColumns: 16\n#\n";
  Info info(name + ": what its colours do not show");
  headerInfo(info, im, im.data.size());
  for (std::size_t i = 0; i < entries; ++i) {
    const uint8_t* e = im.data.data() + 4 * i;
    char line[40];
    std::snprintf(line, sizeof line, "%3u %3u %3u\t%zu\n", unsigned{shownComponent(e[0])},
                  unsigned{shownComponent(e[1])}, unsigned{shownComponent(e[2])}, i);
    gpl += line;
    for (int k = 0; k < 3; ++k)
      if (e[k] > 63)
        info.line("entry " + std::to_string(i) + " " + componentNames[k] + " " + std::to_string(e[k]));
    if (e[3]) info.line("entry " + std::to_string(i) + " fourth " + std::to_string(e[3]));
  }
  // The 0 to 3 bytes that do not fill an entry: 770 bytes make 192 entries and leave 2.
  info.bytes("rest", im.data.data() + 4 * entries, im.data.size() - 4 * entries);
  return withInfo({".gpl", bytesOf(gpl)}, info);
}

// Builds the data in three passes whose order matters: the colours of the text, then the info's
// "entry" lines written over them, then the "rest" bytes at the end.
Bytes packPalette(const std::string& formName, const Bytes& form, InfoReader& info,
                  const std::string& infoName, std::vector<std::string>* warnings) {
  std::vector<std::string> lines = linesOf(form);
  if (lines.empty() || lines[0] != "GIMP Palette")
    fail(formName + ":1", "a GIMP palette begins with the line \"GIMP Palette\"");
  Bytes data;
  // Starts after the heading line; messages count lines from 1, hence n + 1.
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::string& l = lines[n];
    std::string where = formName + ":" + std::to_string(n + 1);
    if (blankOrComment(l) || l.rfind("Name:", 0) == 0 || l.rfind("Columns:", 0) == 0) continue;
    // "R G B" and then, after a blank, the colour's name.
    std::vector<long> rgb;
    std::size_t p = 0;
    for (int k = 0; k < 3; ++k) {
      while (p < l.size() && (l[p] == ' ' || l[p] == '\t')) ++p;
      std::size_t q = p;
      while (q < l.size() && l[q] != ' ' && l[q] != '\t') ++q;
      long v = -1;
      auto [ptr, ec] = std::from_chars(l.data() + p, l.data() + q, v);
      // q == p means fewer than three words; ptr short of q means a word such as "12a". What
      // follows the third number is not looked at.
      if (q == p || ec != std::errc() || ptr != l.data() + q || v < 0 || v > 255)
        fail(where, "\"" + l + "\" is not a colour: three numbers from 0 to 255");
      rgb.push_back(v);
      p = q;
    }
    // data.size() / 4 is the number of entries so far, so this asks whether one more still fits.
    if (data.size() / 4 >= largestData / 4) fail(where, "more colours than an image file holds");
    // The register keeps the top 6 bits: 120 shows as 121.
    std::string shown;
    bool differs = false;
    for (long v : rgb) {
      uint8_t s = eightBitComponent(static_cast<uint8_t>(v >> 2));
      differs |= s != v;
      if (!shown.empty()) shown += ' ';
      shown += std::to_string(s);
    }
    // A caller that wants no warnings passes null; the bytes packed are the same.
    if (differs && warnings)
      warnings->push_back(where + ": warning: entry " + std::to_string(data.size() / 4) + ": " + std::to_string(rgb[0]) + " " +
                          std::to_string(rgb[1]) + " " + std::to_string(rgb[2]) + " shows as " + shown +
                          " (the colour register keeps 6 bits a component)");
    for (long v : rgb) data.push_back(static_cast<uint8_t>(v >> 2));
    // The fourth byte is 0 unless a "fourth" line below sets it.
    data.push_back(0);
  }
  std::size_t entries = data.size() / 4;
  // Values here are stored as they are, not shifted to 6 bits, which is how a component above 63
  // comes back: "entry 5 red 200" puts 200 at byte 4 * 5 + 0 = 20. It must follow the loop above,
  // since indices are checked against the final number of entries.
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
  // Four bytes would be one more entry, and indices would no longer match the colour lines.
  if (rest.size() > 3) fail(infoName, "\"rest\" holds at most 3 bytes");
  data.insert(data.end(), rest.begin(), rest.end());
  return buildImageFile(info, data, formName);
}

}  // namespace rpgtool
