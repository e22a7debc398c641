// rpgtool page: a data-only game as a web page without emscripten. The
// page built once (tools/build-web.sh, installed with rpgtool) plays a
// game's zip beside it; this writes that folder: the page's files and the
// game's data as game.zip.
#pragma once

#include <string>
#include <vector>

#include "tools/rpgtool/tree.h"

namespace rpgtool {

// A zip of the files (deflated, in their order), each with its mode
// (0755 for an executable, else 0644) and no date, so that the same
// files give the same bytes.
Bytes zipFiles(const std::vector<TreeFile>& files);

// A program file of the game that the page cannot run: its name and why.
struct PageProgram {
  std::string name, why;
};

struct PageMaking {
  Tree site;                           // the folder to write
  std::vector<PageProgram> unlinked;   // the game's programs the page has not
  std::vector<std::string> ownNames;   // the game's programs the page's own stand for
  std::size_t zipped = 0;              // files in game.zip
};

// The page of the game at gameDir from the prebuilt page at pageDir. Every
// executable file of the game is a program: one of the page's own names
// (pageDir/programs.txt) is left out, the page's program standing for it,
// unless it is a script ("#!"), which the page has not; a script or any
// other name is unlinked. Without withoutPrograms an unlinked program
// fails it (the failure lists them); with it they go into the zip as the
// program files they are, which the page finds and says it cannot start.
PageMaking makePage(const std::string& gameDir, const std::string& pageDir, bool withoutPrograms);

}  // namespace rpgtool
