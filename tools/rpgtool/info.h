// The ".info" beside a form: what the form cannot show, one "key value..."
// a line, '#' comments. Written by the unpacking of each format and read
// back, key by key, by its packing.
#pragma once

#include <optional>
#include <set>

#include "tools/rpgtool/basics.h"
#include "tools/rpgtool/imagefile.h"

namespace rpgtool {

class Info {
 public:
  explicit Info(const std::string& heading) : out_("# " + heading + "\n") {}
  void line(const std::string& l);
  // Long byte runs as several lines of 32 bytes.
  void bytes(const std::string& key, const uint8_t* b, std::size_t n);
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
  InfoReader(const std::string& name, const Bytes* info);

  [[noreturn]] void refuse(const InfoLine& l, const std::string& why) const;
  // Every line with this key; marks them taken.
  std::vector<InfoLine> take(const std::string& key);
  // The one value of a key that takes one number, or nothing.
  std::optional<long> number(const std::string& key, long low, long high);
  // Concatenated hex bytes of all lines with the key.
  Bytes hexBytes(const std::string& key);
  // A word as a number from low to high (decimal, or hexadecimal after 0x).
  long value(const InfoLine& l, const std::string& word, long low, long high) const;
  void appendHex(const InfoLine& l, const std::string& word, Bytes& out) const;
  // Refuses any line no key took.
  void finish() const;

 private:
  std::string name_;
  std::vector<InfoLine> lines_;
  std::set<std::size_t> taken_;
};

// ---- what all image files keep in their ".info"

// The header's fields where they differ from the usual ones, and the bytes
// after the data part.
void headerInfo(Info& info, const ImageFile& im, std::size_t dataShown);
// An image file of the data and the header fields the ".info" gives.
Bytes buildImageFile(InfoReader& info, const Bytes& data, const std::string& formName);
// The form, and its ".info" when it has anything to say.
std::vector<SourcePart> withInfo(SourcePart form, const Info& info);

}  // namespace rpgtool
