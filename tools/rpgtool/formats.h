// One pair of operations a format, each in a file of its own: a game file
// to its form and ".info", and back. forms.cpp chooses between them.
#pragma once

#include "tools/rpgtool/info.h"
#include "tools/rpgtool/pngcodec.h"

namespace rpgtool {

// picture.cpp: image files as indexed PNGs, 320 wide (the title 320 x 200).
std::vector<SourcePart> unpackPicture(const std::string& name, const Bytes& file, const Colours& c);
Bytes packPicture(const std::string& name, const std::string& formName, const Bytes& form,
                  InfoReader& info, const Colours& c, std::vector<std::string>* warnings);

// palette.cpp: palette files as GIMP palettes.
std::vector<SourcePart> unpackPalette(const std::string& name, const Bytes& file);
// With warnings, each entry whose 8-bit component the 6-bit register does
// not show as typed adds one.
Bytes packPalette(const std::string& formName, const Bytes& form, InfoReader& info,
                  const std::string& infoName, std::vector<std::string>* warnings = nullptr);

// cellgrid.cpp: the map as 64 rows of 64 numbers.
std::vector<SourcePart> unpackGrid(const std::string& name, const Bytes& file);
Bytes packGrid(const std::string& formName, const Bytes& form, InfoReader& info,
               const std::string& infoName);

// tilesheet.cpp: the 64 tile slots as one PNG of 8 x 8 tiles of 16 x 16.
std::vector<SourcePart> unpackSheet(const std::string& name, const Bytes& file, const Colours& c);
Bytes packSheet(const std::string& formName, const Bytes& form, InfoReader& info,
                const std::string& infoName, const Colours& c, std::vector<std::string>* warnings);

// A warning when a paletted PNG's palette is not the game's colours.
void notePalette(const std::string& formName, const PngImage& png, const Colours& c,
                 std::vector<std::string>* warnings);

// links.cpp: the link table as a list of cells and their records.
std::vector<SourcePart> unpackLinks(const std::string& name, const Bytes& file);
Bytes packLinks(const std::string& formName, const Bytes& form, InfoReader& info,
                const std::string& infoName);

// A record in double quotes with \" \\ \xHH, and back: false with the
// reason when it does not parse (p: where it starts, then after it).
std::string quoteRecord(const uint8_t* r, std::size_t n);
bool unquote(const std::string& s, std::size_t& p, Bytes& out, std::string& why);

// Is this the title picture, which is read whole (320 x 200)?
bool isTitle(const std::string& name);

}  // namespace rpgtool
