// The game's data files and the forms people edit them in: each game file
// becomes one editable file (a PNG, a GIMP palette, a text grid or list, or
// the file as it is) plus, when needed, an ".info" text of what that form
// cannot show. Everything works on bytes in memory, so that the readers can
// be fuzzed without files. Each format has a file of its own (formats.h).
#pragma once

#include <string>
#include <vector>

#include "tools/rpgtool/basics.h"
#include "tools/rpgtool/imagefile.h"

namespace rpgtool {

// What a game file is, from its name and contents.
enum class Kind { asItIs, picture, palette, cellGrid, tileSheet, linkTable };

// name: the path below the game directory with '/' (letter case as on disk).
Kind kindOfGameFile(const std::string& name, const Bytes& bytes, bool executable);

// The colours a game's palette file shows: its entries through the DAC,
// black where the file has none. Any bytes give some colours.
Colours shownColours(const Bytes& paletteFile);

// A game file to its sources. Never fails: every byte finds a place.
std::vector<SourcePart> unpackFile(Kind kind, const std::string& name, const Bytes& file,
                                   const Colours& colours);

// The editable form (and its ".info", or nullptr) back to the game file.
// formName and infoName are used in messages. Refuses what does not parse.
// With warnings, a paletted picture whose palette is not colours adds one.
Bytes packFile(Kind kind, const std::string& name, const std::string& formName,
               const Bytes& form, const std::string& infoName, const Bytes* info,
               const Colours& colours, std::vector<std::string>* warnings = nullptr);

// The source suffix of a kind of file, and the kind of a source suffix for
// a game file name (Kind::asItIs with ok false when the pair is not one).
std::string formSuffix(Kind kind);
Kind kindOfSource(const std::string& gameName, const std::string& suffix, bool& ok);

// Does a plain file of this name need ".raw" to keep it from being read as
// a converted form?
bool needsRawSuffix(const std::string& name);

}  // namespace rpgtool
