/*
 * Holds the reading and rewriting of save records to exact lines, column widths and messages. The
 * tests lay record files under saves/ in a temporary game folder, call the reader, and compare the
 * shared state, the returned record or the file's own text. A record that cannot be read ends the
 * run as ProgramExit, with its message on the machine's console.
 */
#include <gtest/gtest.h>

#include "flow/records.h"
#include "flow/slots.h"
#include "pc/machine.h"
#include "rt/state.h"
#include "tests/support/flow_support.h"

namespace {

using RecordsTest = FlowUnitTest;

// line counts from 1, so 18 changes lines[17]; it must lie within the record, since nothing checks
// it.
std::vector<std::string> recordWithLine(int line, const std::string& text) {
  auto lines = playerRecord("Hero", 1, 20, 20, 5, 5, 0, 0, 0, 0, 10, 20);
  lines[line - 1] = text;
  return lines;
}

// Blanks before or inside a number do not count, so "1 2" gives 12; a line that stops before its
// value, or a value that is no number, gives 0.
TEST_F(RecordsTest, CurrentRecordGivesIntroSeenAndPosition) {
  struct Case {
    std::string line18, line19, line20;
    int introSeen, x, y;
  } cases[] = {
      {"  gamedist = 1", "  mapx = 12", "  mapy = 7 ", 1, 12, 7},
      {"  gamedist = 0", "  mapx = 63", "  mapy = 0", 0, 63, 0},
      {"  gamedist", "  mapx =  5", "  mapy = x", 0, 5, 0},   // short line, blank, not a number
      {"  gamedist = 12", "  mapx = 1 2", "  mapy = 33", 12, 1, 33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line18 + "|" + c.line19 + "|" + c.line20);
    auto lines = playerRecord("Hero", 1, 20, 20, 5, 5, 0, 0, 0, 0, 0, 0);
    lines[17] = c.line18;
    lines[18] = c.line19;
    lines[19] = c.line20;
    writeFile(dir.path(), "saves/p1.nfo", crlfLines(lines));
    readCurrentRecord();
    EXPECT_EQ(state.introSeen, c.introSeen);
    EXPECT_EQ(state.playerX, c.x);
    EXPECT_EQ(state.playerY, c.y);
  }
}

TEST_F(RecordsTest, MarkIntroSeenRewritesLine18AndDropsLinesAfter20) {
  auto lines = recordWithLine(3, "   hp = 20   ");  // blanks must survive
  lines[17] = "gamedist=0 and more";
  auto extra = lines;
  extra.push_back("line 21");
  extra.push_back("");
  writeFile(dir.path(), "saves/p1.nfo", crlfLines(extra));
  markIntroSeen();
  lines[17] = "  gamedist = 1";
  EXPECT_EQ(readText(dir / "saves/p1.nfo"), crlfLines(lines));
  readCurrentRecord();
  EXPECT_EQ(state.introSeen, 1);
}

TEST_F(RecordsTest, ShortOrMissingCurrentRecordEndsTheProgram) {
  EXPECT_THROW(readCurrentRecord(), ProgramExit);
  EXPECT_NE(m.console.find("Path not found"), std::string::npos) << m.console;
  // Brings the saves folder into being, which moves the fault from the path to the file.
  writeFile(dir.path(), "saves/1.sav", "Empty\r\n");
  m.console.clear();
  EXPECT_THROW(readCurrentRecord(), ProgramExit);
  EXPECT_NE(m.console.find("File not found"), std::string::npos) << m.console;
  auto lines = recordWithLine(1, "nam Hero");
  // Nineteen lines are left, one too few.
  lines.pop_back();
  writeFile(dir.path(), "saves/p1.nfo", crlfLines(lines));
  m.console.clear();
  EXPECT_THROW(markIntroSeen(), ProgramExit);
  EXPECT_NE(m.console.find("Input past end of file"), std::string::npos) << m.console;
  // Nothing was written over the short record.
  EXPECT_EQ(readText(dir / "saves/p1.nfo"), crlfLines(lines));
}

// Texts keep their column widths, padding included: ten for the name, two for the level, four for
// hp, three for mp. Bartholomew loses its eleventh letter.
TEST_F(RecordsTest, SlotRecordTakesTheColumnsAsTheyStand) {
  auto lines = playerRecord("Bartholomew", 7, 20, 350, 4, 12, 8, 9, 0, 0, 1, 1);
  // Replaces the panel's 8, and must read as 0.
  lines[14] = "  pan = ";  // a blank where the digit goes
  writeFile(dir.path(), "saves/2.sav", crlfLines(lines));
  SlotRecord r = readSlotRecord(2);
  EXPECT_FALSE(r.empty);
  EXPECT_EQ(r.name, "Bartholome");
  EXPECT_EQ(r.level, "7 ");
  EXPECT_EQ(r.hp, "20  ");
  EXPECT_EQ(r.hpMax, "350 ");
  EXPECT_EQ(r.mp, "4  ");
  EXPECT_EQ(r.mpMax, "12 ");
  EXPECT_EQ(r.panel, 0);
  EXPECT_EQ(r.face, 9);
  EXPECT_EQ(r.shadow, 0);
  writeFile(dir.path(), "saves/2.sav", crlfLines({"nam"}) + crlfLines({"x"}));
  EXPECT_THROW(readSlotRecord(2), ProgramExit);
}

// A blank after the word, or a small e, makes the file a record, so those cases carry a whole one
// for the read to succeed.
TEST_F(RecordsTest, OnlyTheExactWordMarksAnEmptySlot) {
  struct Case {
    std::string file;
    bool empty;
  } cases[] = {
      {"Empty", true},
      {"Empty\r\n", true},
      {"Empty\r\nanything else\r\n", true},
      {"Empty \r\n" + crlfLines(recordWithLine(1, "x")), false},
      {"empty\r\n" + crlfLines(recordWithLine(1, "x")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    writeFile(dir.path(), "saves/3.sav", c.file);
    EXPECT_EQ(readSlotRecord(3).empty, c.empty);
  }
}

// Choice 0 is a new game and choice n is slot n, kept in slotNames[n - 1]. Drawing the panels
// again takes up the changed file, so choice 2 turns from NEW into a file name.
TEST_F(RecordsTest, ASlotFilledDuringTheRunCanBeLoaded) {
  for (int s = 1; s <= 3; ++s) writeFile(dir.path(), "saves/" + std::to_string(s) + ".sav", "Empty\r\n");
  drawSlotPanels();
  for (const auto& name : state.slotNames) EXPECT_EQ(name, "Empty");
  EXPECT_EQ(recordNameFor(2), "NEW");
  writeFile(dir.path(), "saves/2.sav", crlfLines(recordWithLine(1, "nam Hero")));
  drawSlotPanels();
  EXPECT_EQ(state.slotNames[0], "Empty");
  EXPECT_NE(state.slotNames[1], "Empty");
  EXPECT_EQ(recordNameFor(0), "NEW");
  EXPECT_EQ(recordNameFor(1), "NEW");
  EXPECT_EQ(recordNameFor(2), "saves\\2.sav");
}

}  // namespace
