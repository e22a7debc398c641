/*
 * Checks how names in the game's DOS spelling become host paths under the one game directory that
 * setGameDirectory stores. Each test lays out a few files in the fixture's temporary directory,
 * then compares the status and host path that resolveGameFile gives back. Some files here differ
 * only in letter case, so the tests need a case-sensitive file system.
 */
#include <filesystem>

#include "os/files/gamefiles.h"
#include "tests/rt/rt_machine.h"

namespace {

TEST_F(RtTest, GameDirectoryIsKeptAbsolute) {
  std::string old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  setGameDirectory(".");
  // Going back before the checks matters: a stored "." would now name the old folder and fail both
  // of them.
  std::filesystem::current_path(old);
  EXPECT_TRUE(std::filesystem::path(gameDirectory()).is_absolute()) << gameDirectory();
  EXPECT_EQ(std::filesystem::canonical(gameDirectory()), std::filesystem::canonical(dir.path()));
  writeFile(dir.path(), "a.txt", "x");
  EXPECT_EQ(resolveGameFile("a.txt").status, PathStatus::found);
}

TEST_F(RtTest, NamesAreFoundComponentByComponentWithCaseFolded) {
  writeFile(dir.path(), "map/rpg.map", "m");
  writeFile(dir.path(), "SAVES/P1.NFO", "p");
  struct Case {
    std::string name, host;
  };
  // An empty component, as between two backslashes, and a leading "." are skipped; the host path
  // keeps the case found on disk.
  for (const auto& c : std::vector<Case>{{"map\\rpg.map", "map/rpg.map"},
                                         {"MAP\\RPG.MAP", "map/rpg.map"},
                                         {"Map/Rpg.Map", "map/rpg.map"},
                                         {"saves\\p1.nfo", "SAVES/P1.NFO"},
                                         {"map\\\\rpg.map", "map/rpg.map"},
                                         {".\\map\\rpg.map", "map/rpg.map"}}) {
    ResolvedPath r = resolveGameFile(c.name);
    EXPECT_EQ(r.status, PathStatus::found) << c.name;
    EXPECT_EQ(r.hostPath, path(c.host)) << c.name;
  }
}

TEST_F(RtTest, ANewFileKeepsItsNameInTheFoundFolder) {
  writeFile(dir.path(), "SAVES/1.sav", "x");
  ResolvedPath r = resolveGameFile("saves\\New.Nfo");
  EXPECT_EQ(r.status, PathStatus::missing);
  EXPECT_EQ(r.hostPath, path("SAVES/New.Nfo"));
  // Writing an existing file under another case replaces it, adds none.
  writeFile(dir.path(), "SAVES/P1.NFO", "old\r\n");
  FileHandle f = openForWriting("saves\\p1.nfo");
  writeLine(f, "new");
  closeFile(f);
  EXPECT_EQ(readText(path("SAVES/P1.NFO")), "new\r\n");
  EXPECT_FALSE(fileExists(path("SAVES/p1.nfo")));
}

TEST_F(RtTest, TheExactNameWinsOverOtherSpellings) {
  writeFile(dir.path(), "data", "lower");
  writeFile(dir.path(), "Data", "mixed");
  // Byte order puts "Data" before "data", since 'D' is 0x44 and 'd' is 0x64.
  EXPECT_EQ(resolveGameFile("data").hostPath, path("data"));
  EXPECT_EQ(resolveGameFile("Data").hostPath, path("Data"));
  // Neither exact: the first spelling in byte order, on every machine.
  EXPECT_EQ(resolveGameFile("DATA").hostPath, path("Data"));
}

TEST_F(RtTest, NamesThatLeaveTheGameDirectoryAreRefused) {
  writeFile(dir.path(), "map/rpg.map", "m");
  writeFile(dir.path(), "file", "f");
  // A missing folder, or a file used as one, is pathNotFound, unlike a missing last component.
  // "map/../file" is refused although it would end inside. The length 5 keeps the NUL within the
  // name.
  for (const std::string& name : std::vector<std::string>
       {"\\autoexec.bat", "/etc/passwd", "C:x", "c:\\x", "..\\x", "map\\..\\..\\x", "map/../file",
        "", "\\", ".", "nofolder\\x", "file\\x", std::string("fi\0le", 5)})
    EXPECT_EQ(resolveGameFile(name).status, PathStatus::pathNotFound)
        << testing::PrintToString(name);
}

}  // namespace
