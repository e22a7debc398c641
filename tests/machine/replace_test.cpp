// The one safe replacement of a file under the game's files, the mirror and
// rpgtool: what it leaves in the folder, whichever way its new file is named.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "os/files/replace.h"
#include "tests/support/gamedir.h"

namespace {

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A given name: a leftover of it goes first, the new file is under it while
// written, and it is gone once the file is in place, with the mode asked for.
TEST(FileReplacement, AGivenNewNameIsClearedFirstAndGoneOnceInPlace) {
  TempDir dir;
  writeFile(dir.path(), "a.txt", "old");
  writeFile(dir.path(), ".a.new", "left by a killed run");
  ReplaceOptions options;
  options.mode = 0640;
  options.modeMatters = true;
  options.newName = ".a.new";
  FileReplacement r;
  ASSERT_FALSE(r.begin(dir / "a.txt", options).failed());
  ASSERT_FALSE(r.write("new", 3).failed());
  EXPECT_EQ(readText(dir / ".a.new"), "new");
  EXPECT_EQ(readText(dir / "a.txt"), "old");
  struct stat made{};
  ASSERT_FALSE(r.commit(&made).failed());
  EXPECT_FALSE(r.active());
  EXPECT_EQ(made.st_size, 3);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(readText(dir / "a.txt"), "new");
  struct stat st{};
  ASSERT_EQ(stat((dir / "a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_ino, made.st_ino);
}

// A replacement that cannot take the old one's place says where it failed
// and leaves the folder as it was, however its new file was named.
TEST(FileReplacement, AFailedOneSaysItsStepAndLeavesTheFolderAsItWas) {
  for (const char* newName : {"", ".a.new"}) {
    TempDir dir;
    writeFile(dir.path(), "a/inside.txt", "kept");  // a folder in the way
    ReplaceOptions options;
    options.newName = newName;
    FileReplacement r;
    ASSERT_FALSE(r.begin(dir / "a", options).failed()) << newName;
    ASSERT_FALSE(r.write("new", 3).failed()) << newName;
    ReplaceError e = r.commit();
    EXPECT_EQ(e.step, ReplaceStep::rename) << newName;
    EXPECT_EQ(e.err, EISDIR) << newName;
    EXPECT_FALSE(r.active());
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a"}) << newName;
    EXPECT_EQ(readText(dir / "a/inside.txt"), "kept");
    EXPECT_EQ(r.begin(dir / "none/a", options).step, ReplaceStep::create) << newName;
  }
}

}  // namespace
