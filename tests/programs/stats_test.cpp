/*
 * Drives the status screen with scripted keys and checks the three things it can leave behind: the
 * answer in temp.loc, the save slots and the player record. The fixture puts down a record, a
 * position in temp.loc and a used slot 1 before each run, as the program reads the position from
 * the same file it later answers in. Saving must copy the record with that position into a slot
 * and leave the record itself alone.
 */
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programs/siblings.h"
#include "tests/programs/programs_support.h"

namespace {

class StatsTest : public SiblingTest {
 protected:
  // The base goes first, since it creates the directory these files are written to.
  void SetUp() override {
    SiblingTest::SetUp();
    before = sampleRecord(4, 17, 30, 2, 9);
    writeRecord(before);
    // As the game writes the position (12, 5).
    writeFile(dir.path(), "temp.loc", std::string(" 12 \r\n 5 \r\n"));
    writeFile(dir.path(), "saves/1.sav", crlfLines(playerRecord("Aldric", 7, 58, 71, 14, 22, 3, 0, 1, 1, 33, 36)));
    // Kept as raw text, so that an untouched slot can be compared byte for byte.
    slotOne = readText(dir / "saves/1.sav");
  }
  // The current record as saved at (12, 5).
  std::vector<std::string> savedHere() {
    // Works on a copy of before as it stands at the call, so a test that changes before gets its
    // changes in the expected slot too.
    auto l = before;
    l[18] = "  mapx = 12";
    // The value fills two columns, so a single digit is followed by a blank.
    l[19] = "  mapy = 5 ";
    return l;
  }
  std::vector<std::string> before;
  std::string slotOne;
};

struct Leaving {
  const char* name;
  const char* keys;
  const char* answer;
};

// None of these ways out may write to the record or to slot 1.
class StatsLeaveTest : public StatsTest, public testing::WithParamInterface<Leaving> {};

TEST_P(StatsLeaveTest, Answers) {
  ASSERT_TRUE(run(GetParam().keys, [] { runStats(); }));
  EXPECT_EQ(answer(), GetParam().answer);
  EXPECT_EQ(record(), before);
  EXPECT_EQ(readText(dir / "saves/1.sav"), slotOne);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatsLeaveTest,
                         testing::Values(Leaving{"Resume", "type Enter", "resume\r\n"},
                                         Leaving{"Esc", "type Esc", "resume\r\n"},
                                         Leaving{"Quit", "type Up Enter", "quit\r\n"}),
                         [](const testing::TestParamInfo<Leaving>& i) { return i.param.name; });

// The first Down Enter picks Save, the second the second slot. Back in the menu Save is still
// highlighted, so one Up reaches Resume.
TEST_F(StatsTest, SaveToAFreeSlotWritesTheRecordAtThePosition) {
  ASSERT_TRUE(run("type Down Enter\ntype Down Enter\ntype Up Enter\n", [] { runStats(); }));
  EXPECT_EQ(answer(), "resume\r\n");
  EXPECT_EQ(record("saves/2.sav"), savedHere());
  EXPECT_EQ(record(), before);
  // The free slot beside the chosen one still has the text that marks it as empty.
  EXPECT_EQ(readText(dir / "saves/3.sav"), "Empty\r\n");
}

// Whatever colour digits the record has, the saved slot gets the demo's
// (panel 3, face 0, shadow 1), so the slot screen shows it legibly; the rest
// of each line stays.
struct SlotColours {
  const char* name;
  std::array<const char*, 3> before, saved;  // lines 15 to 17
};

class StatsColoursTest : public StatsTest, public testing::WithParamInterface<SlotColours> {};

TEST_P(StatsColoursTest, ASaveCarriesTheDemosSlotColours) {
  const SlotColours& c = GetParam();
  for (int i = 0; i < 3; ++i) before[static_cast<std::size_t>(14 + i)] = c.before[static_cast<std::size_t>(i)];
  writeRecord(before);
  ASSERT_TRUE(run("type Down Enter\ntype Down Enter\ntype Up Enter\n", [] { runStats(); }));
  std::vector<std::string> want = savedHere();
  for (int i = 0; i < 3; ++i) want[static_cast<std::size_t>(14 + i)] = c.saved[static_cast<std::size_t>(i)];
  EXPECT_EQ(record("saves/2.sav"), want);
  // Only the slot gets the new colours; the player's own record keeps its digits.
  EXPECT_EQ(record(), before);
}

// The digit has a fixed column in each line: index 7 for pan, 9 for face, 11 for shadow. Only that
// character changes, so " ; violet" stays. A line too short is filled with blanks up to the
// column: " pan" becomes " pan   3", and an empty face line becomes nine blanks and a 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatsColoursTest,
    testing::Values(
        SlotColours{"NewGame", {" pan = 0", "  face = 0", "  shadow = 0"}, {" pan = 3", "  face = 0", "  shadow = 1"}},
        SlotColours{"TextAfterTheDigits",
                    {" pan = 7 ; violet", "  face = 5 ", "  shadow = 9"},
                    {" pan = 3 ; violet", "  face = 0 ", "  shadow = 1"}},
        SlotColours{"LinesTooShort", {" pan", "", "  shadow ="}, {" pan   3", "         0", "  shadow = 1"}}),
    [](const testing::TestParamInfo<SlotColours>& i) { return i.param.name; });

struct Overwrite {
  const char* name;
  const char* keys;  // at the question, No highlighted
  bool saved;
};

class StatsOverwriteTest : public StatsTest, public testing::WithParamInterface<Overwrite> {};

// Enter on the slot screen picks slot 1, which is in use, so the question comes up and takes the
// keys of the case. After it Save is highlighted again: one Up is Resume, the second wraps round
// to Quit, hence the answer quit.
TEST_P(StatsOverwriteTest, AUsedSlotIsAskedFor) {
  std::string keys = std::string("type Down Enter\ntype Enter\n") + GetParam().keys + "\ntype Up Up Enter\n";
  ASSERT_TRUE(run(keys, [] { runStats(); }));
  EXPECT_EQ(answer(), "quit\r\n");
  if (GetParam().saved) {
    EXPECT_EQ(record("saves/1.sav"), savedHere());
  } else {
    EXPECT_EQ(readText(dir / "saves/1.sav"), slotOne);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StatsOverwriteTest,
                         testing::Values(Overwrite{"Yes", "type Down Enter", true},
                                         Overwrite{"No", "type Enter", false},
                                         Overwrite{"Esc", "type Esc", false}),
                         [](const testing::TestParamInfo<Overwrite>& i) { return i.param.name; });

// An input the program cannot use, either in the position or in the record.
struct BadHandOff {
  const char* name;
  const char* tempLoc;  // nullptr: no file
  bool record;          // the player record there
};

class StatsBadInputTest : public StatsTest, public testing::WithParamInterface<BadHandOff> {};

TEST_P(StatsBadInputTest, SaysSoAndTheMapResumes) {
  const BadHandOff& c = GetParam();
  if (c.tempLoc) writeFile(dir.path(), "temp.loc", std::string(c.tempLoc));
  else std::filesystem::remove(dir / "temp.loc");
  // A single line instead of the 20; the file exists but is too short to be a record.
  if (!c.record) writeFile(dir.path(), "saves/p1.nfo", std::string("nam Wren\r\n"));
  // A key for the message, then what would save to slot 2 if it were a menu.
  ASSERT_TRUE(run("type Enter\ntype Down Enter\ntype Down Enter\n", [] { runStats(); }));
  EXPECT_EQ(answer(), "resume\r\n");
  // The slot may be absent or still marked empty; both mean that nothing was saved.
  EXPECT_FALSE(fileExists(dir / "saves/2.sav") && readText(dir / "saves/2.sav") != "Empty\r\n");
}

// The map is 64 cells wide, numbered from 0, so 64 is the first column past its edge.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatsBadInputTest,
    testing::Values(BadHandOff{"NoHandOff", nullptr, true}, BadHandOff{"OneLine", " 12 \r\n", true},
                    BadHandOff{"OffTheMap", " 64 \r\n 5 \r\n", true},
                    BadHandOff{"Negative", "-1 \r\n 5 \r\n", true},
                    BadHandOff{"ShortRecord", " 12 \r\n 5 \r\n", false}),
    [](const testing::TestParamInfo<BadHandOff>& i) { return i.param.name; });

}  // namespace
