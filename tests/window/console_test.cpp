// The window's console: the text of a fatal error on the PC's screen, and
// its details wrapped for the 40 columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/bare_machine.h"
#include "pc/romfont.h"
#include "hosts/window/textconsole.h"

namespace {

TEST(WrapWords, BreaksAtBlanksAndCutsOnlyWordsLongerThanALine) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(wrapWords("", 10), Lines{});
  EXPECT_EQ(wrapWords("open \"a\": No such file", 10), (Lines{"open \"a\":", "No such", "file"}));
  EXPECT_EQ(wrapWords("exactly10! next", 10), (Lines{"exactly10!", "next"}));
  EXPECT_EQ(wrapWords("  many   blanks  ", 10), (Lines{"many", "blanks"}));
  EXPECT_EQ(wrapWords("saves\\averyveryverylongname.nfo x", 10),
            (Lines{"saves\\aver", "yveryveryl", "ongname.nf", "o x"}));
}

// The character whose glyph fills the console's cell (column, row) in
// colour 15 on 0, or '?' when the cell shows no character of 32..126.
char cellAt(const Machine& m, int column, int row) {
  for (int c = 32; c < 127; ++c) {
    bool same = true;
    for (int j = 0; j < 8 && same; ++j)
      for (int b = 0; b < 8 && same; ++b) {
        uint8_t want = (romFont8x8[8 * c + j] & (0x80 >> b)) ? 15 : 0;
        same = m.screen()[(row * 8 + j) * screenWidth + column * 8 + b] == want;
      }
    if (same) return static_cast<char>(c);
  }
  return '?';
}

std::string rowText(const Machine& m, int row, int columns) {
  std::string text;
  for (int c = 0; c < columns; ++c) text += cellAt(m, c, row);
  return text;
}

TEST(TextConsole, WritesLinesWrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  BareMachine m;
  m.setGraphicsMode();
  std::fill(m.screen(), m.screen() + pageBytes, 7);  // a picture under the text
  TextConsole console;
  console.write(m, "AB\r\nC");
  EXPECT_EQ(rowText(m, 0, 3), "AB?");
  EXPECT_EQ(rowText(m, 1, 2), "C?");
  const auto& dac = m.dacRegisters();
  EXPECT_EQ(std::vector<uint8_t>(dac.begin(), dac.begin() + 3), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(dac.begin() + 45, dac.begin() + 48), (std::vector<uint8_t>{63, 63, 63}));

  // 40 columns, then the next line; 25 rows, then everything moves up one.
  console.write(m, "\r\n" + std::string(40, 'x') + "y");
  EXPECT_EQ(rowText(m, 2, 40), std::string(40, 'x'));
  EXPECT_EQ(rowText(m, 3, 1), "y");
  std::string down;
  for (int i = 0; i < 21; ++i) down += "\r\n";
  console.write(m, down + "end");
  EXPECT_EQ(rowText(m, 24, 3), "end");
  console.write(m, "\r\nlast");
  EXPECT_EQ(rowText(m, 0, 2), "C?");  // row 0 holds what was row 1
  EXPECT_EQ(rowText(m, 23, 3), "end");
  EXPECT_EQ(rowText(m, 24, 4), "last");
  EXPECT_EQ(m.screen()[pageBytes - 1], 0);  // the new bottom row is cleared
}

TEST(TextConsole, DetailsAreWrappedEachLineOnItsOwnRow) {
  BareMachine m;
  m.setGraphicsMode();
  TextConsole console;
  std::string detail = "openForReading \"saves\\p1.nfo\": No such file or directory";
  console.writeDetail(m, detail);
  std::vector<std::string> lines = wrapWords(detail, 40);
  ASSERT_EQ(lines.size(), 2u);
  for (int r = 0; r < 2; ++r)
    EXPECT_EQ(rowText(m, r, static_cast<int>(lines[r].size())), lines[r]) << "row " << r;
  // A line of exactly 40 goes on in the next row by itself, with no empty one between.
  console.writeDetail(m, std::string(40, 'a') + " b");
  EXPECT_EQ(rowText(m, 2, 40), std::string(40, 'a'));
  EXPECT_EQ(rowText(m, 3, 1), "b");
}

}  // namespace
