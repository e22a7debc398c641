// rpgtool page: the prebuilt page and the game's zip in a new folder, and
// the game's programs that the page cannot run refused unless told.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tools/tools_support.h"

namespace fs = std::filesystem;

namespace {

// A prebuilt page as tools/build-web.sh leaves it (its files' contents
// aside), with the programs fight and stats built in.
void writePage(const std::string& dir) {
  writeFile(dir, "index.html", "<head><meta name=\"rpg-zip\" content=\"\"><title>demo-game</title></head>\n");
  for (const char* name : {"page.css", "page.js.gz", "rpg.js.gz", "rpg.wasm.gz", "game.data.gz", "game-data.js.gz"})
    writeFile(dir, name, std::string("contents of ") + name);
  writeFile(dir, "programs.txt", "fight\nstats\n");
}

// A game's data files, a hidden file and the programs' sources (both left out).
void writeGame(const std::string& dir) {
  writeFile(dir, "map/rpg.map", Bytes(8199, 7));
  writeFile(dir, "graphics/kv.pic", "a picture");
  writeFile(dir, "game.toml", "[game]\nname = \"Mine\"\n");
  writeFile(dir, ".hidden", "not taken");
  writeFile(dir, "src/fight.c", "int main(void) { return 0; }\n");
}

// What python's zipfile reads in the zip: "name mode" lines, the files
// extracted into to (its CRCs checked first).
std::string readZip(const std::string& zip, const std::string& to) {
  ToolRun r = runTool({"/usr/bin/python3", "-c",
                       "import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "assert z.testzip() is None\n"
                       "z.extractall(sys.argv[2])\n"
                       "for i in z.infolist(): print(i.filename, oct(i.external_attr >> 16))\n",
                       zip, to});
  EXPECT_EQ(r.status, 0) << r.error;
  return r.output;
}

TEST(RpgToolPage, TheFolderHoldsThePageNamingTheZipAndTheGameFilesZipped) {
  TempDir t;
  writePage(t / "page");
  writeGame(t / "game");
  ToolRun r = runRpgtool({"page", "--page=" + t / "page", t / "game", t / "site"});
  ASSERT_EQ(r.status, 0) << r.error;
  EXPECT_NE(r.output.find("3 files in game.zip"), std::string::npos) << r.output;
  // The page less its own game, its index naming the zip.
  for (const char* name : {"page.css", "page.js.gz", "rpg.js.gz", "rpg.wasm.gz", "programs.txt"})
    EXPECT_EQ(readFile(t / "site/" + name), readFile(t / "page/" + name)) << name;
  EXPECT_FALSE(fileExists(t / "site/game.data.gz"));
  EXPECT_FALSE(fileExists(t / "site/game-data.js.gz"));
  EXPECT_EQ(readText(t / "site/index.html"),
            "<head><meta name=\"rpg-zip\" content=\"game.zip\"><title>demo-game</title></head>\n");
  EXPECT_EQ(readZip(t / "site/game.zip", t / "unzipped"),
            "game.toml 0o100644\ngraphics/kv.pic 0o100644\nmap/rpg.map 0o100644\n");
  std::vector<std::pair<std::string, Bytes>> dataFiles;
  for (const char* name : {"game.toml", "graphics/kv.pic", "map/rpg.map"})
    dataFiles.push_back({name, readFile(t / "game/" + name)});
  EXPECT_EQ(treeContents(t / "unzipped"), dataFiles);
  // The same game gives the same zip.
  ASSERT_EQ(runRpgtool({"page", "--page=" + t / "page", t / "game", t / "again"}).status, 0);
  EXPECT_EQ(readFile(t / "again/game.zip"), readFile(t / "site/game.zip"));
}

TEST(RpgToolPage, AProgramThePageCannotRunIsRefusedUnlessToldToGoOn) {
  struct Case {
    const char* name;
    std::string contents;
    const char* said;  // in the refusal; null: taken, the page's own standing for it
  } cases[] = {
      {"stats", "#!/usr/bin/env python3\nprint()\n", "stats: a script (#!/usr/bin/env python3)"},
      {"fight", "#!/bin/sh\nexit 0\n", "fight: a script (#!/bin/sh)"},
      {"helper", "\x7f" "ELF and the rest", "helper: not one of the page's programs"},
      {"FIGHT", "\x7f" "ELF and the rest", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    writePage(t / "page");
    writeGame(t / "game");
    writeFile(t / "game", c.name, c.contents);
    fs::permissions(t / "game/" + c.name, fs::perms::owner_exec, fs::perm_options::add);
    ToolRun refused = runRpgtool({"page", "--page=" + t / "page", t / "game", t / "site"});
    if (!c.said) {
      ASSERT_EQ(refused.status, 0) << refused.error;
      EXPECT_NE(refused.output.find("the page's own program \"FIGHT\" stands for the game's"), std::string::npos)
          << refused.output;
      EXPECT_EQ(readZip(t / "site/game.zip", t / "unzipped").find("FIGHT"), std::string::npos);
      continue;
    }
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.error.find(c.said), std::string::npos) << refused.error;
    EXPECT_NE(refused.error.find("--without-programs"), std::string::npos) << refused.error;
    EXPECT_FALSE(fs::exists(t / "site"));
    // Told to go on: the program file in the zip as it is, an executable.
    ToolRun made = runRpgtool({"page", "--without-programs", "--page=" + t / "page", t / "game", t / "site"});
    ASSERT_EQ(made.status, 0) << made.error;
    EXPECT_NE(made.error.find(c.said), std::string::npos) << made.error;
    EXPECT_NE(readZip(t / "site/game.zip", t / "unzipped").find(std::string(c.name) + " 0o100755\n"),
              std::string::npos);
    EXPECT_EQ(readFile(t / "unzipped/" + c.name), Bytes(c.contents.begin(), c.contents.end()));
  }
}

TEST(RpgToolPage, AFolderThatIsNoPrebuiltPageIsRefused) {
  TempDir t;
  writeGame(t / "game");
  writePage(t / "page");
  fs::remove(t / "page/programs.txt");
  ToolRun r = runRpgtool({"page", "--page=" + t / "page", t / "game", t / "site"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.error.find("no prebuilt page here (it has no programs.txt)"), std::string::npos) << r.error;
  EXPECT_FALSE(fs::exists(t / "site"));
  r = runRpgtool({"page", "--page", t / "none", t / "game", t / "site"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.error.find(t / "none: no prebuilt page here (the rpgtool package installs one"), std::string::npos)
      << r.error;
}

}  // namespace
