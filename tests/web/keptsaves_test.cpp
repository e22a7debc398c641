// The page keeps, and takes back from an import, the game's saves only.
#include <gtest/gtest.h>

#include "rt/gamefilenames.h"
#include "web/keptsaves.h"

namespace {

// Names must match exactly: another letter case, a backslash, a doubled slash, a leading "./" or a
// path below a save is refused, while an empty save file is taken.
TEST(KeptSaves, OnlyTheFilesTheGameSavesAtMostAsLargeAsTheirReaderTakes) {
  // Taken from the game's own constant, so the boundary rows move with it: a file of exactly this
  // size passes, one byte more is refused.
  const uint64_t most = gameFiles::longestSavedFile;
  struct Case {
    const char* name;
    uint64_t bytes;
    const char* refusal;  // a part of the reason; "" when taken
  } cases[] = {
      {"saves/1.sav", 0, ""},
      {"saves/2.sav", 400, ""},
      {"saves/3.sav", most, ""},
      {"saves/p1.nfo", 300, ""},
      {"temp.loc", 6, ""},
      {"saves/3.sav", most + 1, "larger than a save can be"},
      {"temp.loc", 200u << 20, "larger than a save can be"},
      {"saves", 10, "no file the game saves"},
      {"saves/4.sav", 10, "no file the game saves"},
      {"saves/start.nfo", 10, "no file the game saves"},
      {"graphics/kv.pic", 10, "no file the game saves"},
      {"graphics/kv.pic/inner", 10, "no file the game saves"},
      {"saves/1.sav/inner", 10, "no file the game saves"},
      {"saves\\1.sav", 10, "no file the game saves"},
      {"./saves/1.sav", 10, "no file the game saves"},
      {"saves//1.sav", 10, "no file the game saves"},
      {"/saves/1.sav", 10, "no file the game saves"},
      {"SAVES/1.SAV", 10, "no file the game saves"},
      {"", 0, "no file the game saves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why = refusedSave(c.name, c.bytes);
    // An accepted file needs its own check, because find("") matches at 0 in any string and would
    // let a refusal pass.
    if (*c.refusal == '\0') {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
      // A reason has to stay on one line.
      EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
  }
}

TEST(KeptSaves, ALongNameIsSaidCut) {
  std::string why = refusedSave(std::string(5000, 'x'), 1);
  EXPECT_LT(why.size(), 120u) << why;
  // The dots come before the closing quote, so the cut name is still quoted whole.
  EXPECT_NE(why.find("xxx...\""), std::string::npos) << why;
}

}  // namespace
