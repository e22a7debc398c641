/*
 * Holds two readers of text records against each other: the game's readLine, which ends the
 * program when it runs past the end, and readRecordLines, which returns false and a problem text
 * instead. Each case writes one file and gives the lines both must find, then asks both for one
 * line more.
 */
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programs/common.h"
#include "rt/textfiles.h"
#include "tests/programs/programs_support.h"

namespace {

struct LineCase {
  const char* name;
  std::string file;
  std::vector<std::string> lines;  // every line readLine gives before the end
};

// gtest finds this by the argument's type and prints the name; without it a failure could print
// the fields or raw bytes of the case.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class RecordReaderTest : public SiblingTest, public testing::WithParamInterface<LineCase> {};

// The programs' own reader must give what the game's readLine gives, and
// miss a line exactly where readLine would run past the end.
TEST_P(RecordReaderTest, ReadsWhatReadLineReads) {
  const LineCase& c = GetParam();
  writeFile(dir.path(), "rec.txt", c.file);
  int count = static_cast<int>(c.lines.size());
  std::vector<std::string> game;
  ASSERT_TRUE(run("", [&] {
    FileHandle f = openForReading("rec.txt");
    for (int i = 0; i < count; ++i) game.push_back(readLine(f));
    closeFile(f);
  }));
  EXPECT_EQ(game, c.lines);
  // Reading count + 1 lines must end the program, which run reports as false. That proves the list
  // of the case is complete, not just a right beginning.
  EXPECT_FALSE(run("", [&] {
    FileHandle f = openForReading("rec.txt");
    for (int i = 0; i <= count; ++i) readLine(f);
  })) << "readLine finds one more line";

  std::vector<std::string> lines;
  std::string problem;
  ASSERT_TRUE(run("", [&] { EXPECT_TRUE(readRecordLines("rec.txt", count, lines, problem)) << problem; }));
  EXPECT_EQ(lines, c.lines);
  // The outer check matters too: the reader has to come back with false, not end the program as
  // readLine does.
  ASSERT_TRUE(run("", [&] { EXPECT_FALSE(readRecordLines("rec.txt", count + 1, lines, problem)); }));
  EXPECT_NE(problem, "");
}

using namespace std::string_literals;

// A CR ends a line with or without an LF, a bare LF is text, and a CR right after a bare LF is
// text too. The s suffix keeps the NULs inside the string. With 4095 letters the CR is byte 4096
// and the LF byte 4097, so a block of 4096 bytes splits the pair. The long line has 40001
// characters: the first 32767 stay, the rest up to the CR is dropped, and z is still the next
// line.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordReaderTest,
    testing::Values(LineCase{"CrLfLines", "  a \r\n\r\nb\r\n", {"  a ", "", "b"}},
                    LineCase{"LastLineWithoutCr", "a\r\nb", {"a", "b"}},
                    LineCase{"CrWithoutLf", "a\rb\r\n", {"a", "b"}},
                    LineCase{"BareLineFeedsStay", "a\nb\r\nc\n", {"a\nb", "c\n"}},
                    LineCase{"CrAfterBareLineFeedStays", "a\n\rb\r\n", {"a\n\rb"}},
                    LineCase{"NulsDropped", "a\0b\r\n\0\r\n"s, {"ab", ""}},
                    LineCase{"CtrlZEndsTheFile", "a\r\nb\x1a\r\nc\r\n", {"a", "b"}},
                    LineCase{"CtrlZAfterCr", "a\r\x1a\nb\r\n", {"a"}},
                    LineCase{"Empty", "", {}},
                    // Past a block of the reader, and a line longer than a text may be.
                    LineCase{"CrLfAcrossABlock", std::string(4095, 'a') + "\r\nb\r\n", {std::string(4095, 'a'), "b"}},
                    LineCase{"LongLineKeepsItsFirst32767",
                             std::string(40000, 'x') + "y\r\nz", {std::string(32767, 'x'), "z"}}),
    [](const testing::TestParamInfo<LineCase>& i) { return i.param.name; });

// A missing file and a missing folder are told apart, and the name is shown as the caller gave it,
// backslash included.
TEST_F(SiblingTest, RecordReaderSaysWhatIsMissing) {
  std::vector<std::string> lines;
  std::string problem;
  ASSERT_TRUE(run("", [&] { EXPECT_FALSE(readRecordLines("saves\\none.nfo", 1, lines, problem)); }));
  EXPECT_EQ(problem, "saves\\none.nfo: it is missing");
  ASSERT_TRUE(run("", [&] { EXPECT_FALSE(readRecordLines("nofolder\\p1.nfo", 1, lines, problem)); }));
  EXPECT_EQ(problem, "nofolder\\p1.nfo: its folder is missing");
}

}  // namespace
