// Image files as indexed PNGs in the game's palette: rows of 320 pixels,
// the last one filled up; the title always 320 x 200.
#include <algorithm>

#include "tools/rpgtool/formats.h"
#include "tools/rpgtool/pngcodec.h"

namespace rpgtool {

namespace {

constexpr std::size_t pictureWidth = 320, titleBytes = 64000;

// 1000 pixels give a width of 320 and 100 pixels a single row of 100; none at all still give 1,
// since a PNG cannot be zero wide.
std::size_t pictureWidthFor(std::size_t pixels) {
  return pixels >= pictureWidth ? pictureWidth : std::max<std::size_t>(pixels, 1);
}

}  // namespace

bool isTitle(const std::string& name) { return lower(name) == treeName(gameFiles::titlePicture); }

std::vector<SourcePart> unpackPicture(const std::string& name, const Bytes& file, const Colours& c) {
  ImageFile im = parseImageFile(file);
  std::size_t d = im.data.size();
  // Rounds up to whole rows: 1000 pixels take (1000 + 319) / 320 = 4 rows, whose last 280 places
  // stay index 0. An empty file gets a 1 x 1 picture.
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
                  InfoReader& info, const Colours& c, std::vector<std::string>* warnings) {
  auto pixels = info.number("pixels", 0, largestData);
  PngImage png = decodePng(formName, form);
  notePalette(formName, png, c, warnings);
  std::string size = std::to_string(png.width) + " x " + std::to_string(png.height);
  std::size_t d;
  // The count in the ".info" goes before the title's fixed size. Width and height are worked out
  // as in unpackPicture, so a picture resized in an editor is refused.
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
  // In each branch d is at most width times height, so this cuts the fill off the last row and
  // adds nothing: 1280 indices go back to 1000.
  idx.resize(d);
  return buildImageFile(info, idx, formName);
}

}  // namespace rpgtool
