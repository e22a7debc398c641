/*
 * Walks through villages with scripted keys and reads the answer each leaves in temp.loc. That
 * answer is either eight blanks and a cell, two digits for x and two for y, or the name of the
 * next village. The record is compared as well, since only the inn may change it.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programs/siblings.h"
#include "tests/programs/programs_support.h"

namespace {

using VillageTest = SiblingTest;

TEST_F(VillageTest, LeavingHandsBackTheCellBesideIt) {
  auto before = sampleRecord(3, 5, 30, 1, 8);
  writeRecord(before);
  // Up from the first choice wraps round to Leave.
  ASSERT_TRUE(run("type Up Enter\n", [] { runVillage("village1    "); }));
  EXPECT_EQ(answer(), "        4020\r\n");
  EXPECT_EQ(record(), before);
}

TEST_F(VillageTest, TheInnRestoresHpAndMpAndNothingElse) {
  auto before = sampleRecord(3, 5, 30, 1, 8);
  writeRecord(before);
  // Rest, then talk (a key ends the words), then leave.
  ASSERT_TRUE(run("type Enter\ntype Down Enter\ntype Space\ntype Down Enter\n",
                  [] { runVillage("village2"); }));
  EXPECT_EQ(answer(), "        2744\r\n");
  auto after = record();
  auto expected = before;
  expected[2] = "  hp = 30   ; hit points";
  expected[4] = "  mp = 8  ";
  EXPECT_EQ(after, expected);
}

TEST_F(VillageTest, OneVillageLeadsOnToAnother) {
  writeRecord(sampleRecord(3, 5, 30, 1, 8));
  ASSERT_TRUE(run("type Down Down Enter\n", [] { runVillage("village3    "); }));
  std::string a = answer();
  EXPECT_EQ(a, "village2    \r\n");
  // A name starts with a visible character where a cell starts with a blank; this first byte tells
  // the two answers apart.
  EXPECT_GT(static_cast<unsigned char>(a[0]), 32);
}

TEST_F(VillageTest, AnUnknownVillageSendsThePlayerBesideItsLinkCell) {
  writeRecord(sampleRecord(3, 5, 30, 1, 8));
  // The minimal game's map is walkable everywhere; its one link at (5, 9).
  Bytes lnk = readFile(dir / "map/rpg.lnk");
  std::string rec = "hamlet      ";
  // The file has 7 bytes in front, then 12 for each cell in rows of 64. Cell (5, 9) is number 64 *
  // 9 + 5 = 581, so its name starts at byte 6979. The answer 0510 is the cell just below, (5, 10).
  std::copy(rec.begin(), rec.end(), lnk.begin() + 7 + 12 * (64 * 9 + 5));
  writeFile(dir.path(), "map/rpg.lnk", lnk);
  ASSERT_TRUE(run("type Enter\n", [] { runVillage("hamlet"); }));
  EXPECT_EQ(answer(), "        0510\r\n");
}

// The program must not create a record where there was none.
TEST_F(VillageTest, AMissingRecordIsShownAndThePlayerLeaves) {
  std::filesystem::remove(dir / "saves/p1.nfo");
  ASSERT_TRUE(run("type Enter\n", [] { runVillage("village1    "); }));
  EXPECT_EQ(answer(), "        4020\r\n");
  EXPECT_FALSE(fileExists(dir / "saves/p1.nfo"));
}

}  // namespace
