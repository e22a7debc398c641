#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/shapes.h"
#include "pc/machine.h"
#include "programs/common.h"
#include "tests/programs/programs_support.h"

namespace {

using ChoicesTest = SiblingTest;

// What the choice left on the screen between x0 and x1 of the text row at
// y: pixels of the highlighted text's colours (32 to 63) and of the dim
// mark's (1 to 21, never the panel's).
struct Row {
  int lit = 0, dim = 0;
};
Row rowAt(int y, int x0, int x1) {
  Row r;
  const uint8_t* s = machine().screen();
  for (int j = y; j < y + 8; ++j)
    for (int x = x0; x <= x1; ++x) {
      int c = s[j * screenWidth + x];
      if (c >= 32 && c <= 63) ++r.lit;
      if (c >= 1 && c <= 21) ++r.dim;
    }
  return r;
}

std::string downs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "type Down\n";
  return s + "type Enter\n";
}

// The battle's panel holds one column of five rows (218, 142, 11 apart,
// columns 104 apart): eight spells turn a second page there, never a
// column off the screen's right edge.
TEST_F(ChoicesTest, AListLongerThanTheColumnsOnTheScreenTurnsPages) {
  std::vector<std::string> spells;
  for (int i = 1; i <= 8; ++i) spells.push_back("Spell" + std::to_string(i) + " 3");
  for (int k = 0; k < 8; ++k) {
    int chosen = -2;
    std::vector<Row> text, marks;
    ASSERT_TRUE(run(downs(k), [&] {
      fillBox(207, 139, 316, 196, panelColour);
      chosen = chooseInColumns(spells, 218, 142, 11, 5, 104);
      for (int row = 0; row < 5; ++row) {
        text.push_back(rowAt(142 + 11 * row, 218, 300));
        marks.push_back(rowAt(142 + 11 * row, 306, 315));
      }
    }));
    EXPECT_EQ(chosen, k);
    // The chosen spell is lit on its page's row, inside the panel.
    EXPECT_GT(text[k % 5].lit, 0) << "spell " << k + 1;
    for (int row = 0; row < 5; ++row) {
      if (row != k % 5) {
        EXPECT_EQ(text[row].lit, 0) << "spell " << k + 1 << ", row " << row;
      }
    }
    // The second page holds spells 6 to 8 and nothing below them.
    if (k >= 5) {
      EXPECT_GT(marks[0].dim, 0) << "no mark of the first page";
      EXPECT_EQ(marks[4].dim, 0);
      EXPECT_EQ(text[3].lit + text[3].dim, 0);
      EXPECT_EQ(text[4].lit + text[4].dim, 0);
    } else {
      EXPECT_EQ(marks[0].dim, 0);
      EXPECT_GT(marks[4].dim, 0) << "no mark of the second page";
    }
  }
}

TEST_F(ChoicesTest, UpFromTheFirstTurnsToTheLastPageAndAListThatFitsHasNoMark) {
  std::vector<std::string> five = {"Fire 3", "Heal 4", "Ice 5", "Bolt 6", "Wind 7"};
  std::vector<std::string> six = five;
  six.push_back("Rock 8");
  int chosen = -2;
  Row mark;
  ASSERT_TRUE(run("type Up Enter\n", [&] {
    chosen = chooseInColumns(six, 218, 142, 11, 5, 104);
  }));
  EXPECT_EQ(chosen, 5);
  ASSERT_TRUE(run("type Up Enter\n", [&] {
    fillBox(207, 139, 316, 196, panelColour);
    chosen = chooseInColumns(five, 218, 142, 11, 5, 104);
    for (int row = 0; row < 5; ++row) {
      Row r = rowAt(142 + 11 * row, 306, 315);
      mark.dim += r.dim;
    }
  }));
  EXPECT_EQ(chosen, 4);
  EXPECT_EQ(mark.dim, 0);
}

// A village's shop: two columns of four fit beside each other; the ninth
// ware turns a page rather than starting a third column at x = 330.
TEST_F(ChoicesTest, TwoColumnsThatFitStayAndTheNinthChoiceTurnsAPage) {
  std::vector<std::string> wares;
  for (int i = 1; i <= 9; ++i) wares.push_back("Ware" + std::to_string(i) + " 10G");
  int chosen = -2;
  Row lit, beyond;
  ASSERT_TRUE(run(downs(8), [&] {
    fillBox(3, 143, 316, 196, panelColour);
    chosen = chooseInColumns(wares, 30, 148, 12, 4, 150);
    lit = rowAt(148, 30, 160);
  }));
  EXPECT_EQ(chosen, 8);
  EXPECT_GT(lit.lit, 0) << "the ninth ware is not lit at the top of the first column";
  ASSERT_TRUE(run(downs(7), [&] {
    fillBox(3, 143, 316, 196, panelColour);
    chosen = chooseInColumns(wares, 30, 148, 12, 4, 150);
    lit = rowAt(148 + 12 * 3, 180, 300);
    beyond = rowAt(148, 30, 160);
  }));
  EXPECT_EQ(chosen, 7);
  EXPECT_GT(lit.lit, 0) << "the eighth ware is not lit at the foot of the second column";
  EXPECT_EQ(beyond.lit, 0);
}

}  // namespace
