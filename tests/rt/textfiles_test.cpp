/*
 * Pins down the exact bytes of the text file calls and the rules for substrings, numbers and upper
 * case. Files are made directly on the host, read or written through a FileHandle and then
 * compared byte by byte. Only one such file can be open at a time, so a handle has to be closed
 * before the next open. A fatal error closes it too, which lets several expectFatal calls follow
 * each other.
 */
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <vector>

#include "rt/textfiles.h"
#include "rt/textops.h"
#include "tests/rt/rt_machine.h"

namespace {

using Lines = std::vector<std::string>;

// The length is passed in because a plain literal would end at its first zero byte.
std::string bytes(const char* s, std::size_t n) { return std::string(s, n); }

// Gives the names in the order the system lists them, unsorted, and nothing if the folder can't be
// opened. Callers therefore compare a single name or just the count.
std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

struct ReadCase {
  const char* name;
  std::string file;
  Lines expected;  // then "Input past end of file"
};

// Googletest finds this by its name and uses it in failure messages; control and zero bytes come
// out escaped.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << testing::PrintToString(c.file); }

// Googletest allows only letters, digits and underscores in these names, which is why the cases
// are named in one word.
std::string caseName(const testing::TestParamInfo<ReadCase>& info) { return info.param.name; }

class ReadLineTest : public RtTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadLineTest, ReadsLinesThenEndsAtTheEnd) {
  writeFile(dir.path(), "f.txt", GetParam().file);
  FileHandle f = openForReading("f.txt");
  for (const auto& want : GetParam().expected) EXPECT_EQ(readLine(f), want);
  // The end is an error and not an empty line, so this also proves that no extra line follows the
  // last one.
  expectFatal([&] { readLine(f); }, "Input past end of file");
}

// A return ends a line and takes a following line feed with it. A bare line feed is ordinary text,
// and so is a return right after one: "a\n\rb\r\n" is a single line. Byte 26 ends the file
// wherever it stands. The literal "ab\x1a" "cd" is split because c and d would otherwise be read
// as further hex digits.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReadLineTest,
    testing::Values(ReadCase{"crlfLines", "abc\r\n  x  \r\n", {"abc", "  x  "}},
                    ReadCase{"lastLineUnended", "first\r\nlast", {"first", "last"}},
                    ReadCase{"lineFeedsOnly", "a\nb\nc\n", {"a\nb\nc\n"}},
                    ReadCase{"byte26EndsTheFile", "ab\x1a" "cd\r\nef\r\n", {"ab"}},
                    ReadCase{"zeroBytesDropped", bytes("a\0b\r\n", 5), {"ab"}},
                    ReadCase{"returnAlone", "a\rb\r\n", {"a", "b"}},
                    ReadCase{"returnAfterBareLineFeed", "a\n\rb\r\n", {"a\n\rb"}},
                    ReadCase{"emptyLines", "\r\n\r\n", {"", ""}},
                    ReadCase{"returnAtTheEnd", "a\r", {"a"}},
                    ReadCase{"returnThen26", "a\r\x1a", {"a"}},
                    ReadCase{"byte26First", "\x1a" "abc", {}},
                    ReadCase{"emptyFile", "", {}}),
    caseName);

class ReadItemTest : public RtTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadItemTest, ReadsItemsThenEndsAtTheEnd) {
  writeFile(dir.path(), "f.txt", GetParam().file);
  FileHandle f = openForReading("f.txt");
  for (const auto& want : GetParam().expected) EXPECT_EQ(readItem(f), want);
  expectFatal([&] { readItem(f); }, "Input past end of file");
}

// Items end at a comma or a line end, and blanks around them are dropped. Quotes protect commas,
// line breaks and trailing blanks, but blanks right after the opening quote still go: " a,b "
// gives "a,b ". Text behind a closing quote starts a new item. Unlike in readLine, a bare line
// feed outside quotes disappears, so "a\nb,c" gives "ab" and "c". Blanks alone make no item, while
// two commas in a row make an empty one.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReadItemTest,
    testing::Values(ReadCase{"blanksAroundAndComma", "  Quit  ,more text\r\n", {"Quit", "more text"}},
                    ReadCase{"lineEnd", "Quit\r\n", {"Quit"}},
                    ReadCase{"quoted", "\"Quit\"", {"Quit"}},
                    ReadCase{"quotedCommaAndBlanks", "\" a,b \"  , next", {"a,b ", "next"}},
                    ReadCase{"quotedLineBreak", "\"two\r\nlines\"\r\nx", {"two\r\nlines", "x"}},
                    ReadCase{"unclosedQuote", "\"open", {"open"}},
                    ReadCase{"textAfterQuote", "\"q\" rest", {"q", "rest"}},
                    ReadCase{"bareLineFeedDropped", "a\nb,c", {"ab", "c"}},
                    ReadCase{"returnAfterLineFeed", "a\n\rb\r\nc", {"ab", "c"}},
                    ReadCase{"tabAndZeroByte", bytes("\t x\0y \r\n", 8), {"xy"}},
                    ReadCase{"emptyItem", "a,,b", {"a", "", "b"}},
                    ReadCase{"byte26EndsTheFile", "x,\x1ay", {"x"}},
                    ReadCase{"blanksOnly", "   ", {}}),
    caseName);

TEST_F(RtTest, FixedWidthFieldCutsAndPads) {
  writeFile(dir.path(), "f.txt", "quit\r\n123456789012345\r\n\r\n");
  FileHandle f = openForReading("f.txt");
  // The item takes its line end along, so the readLine below starts on the second line. Fields are
  // 12 wide: "quit" gets 8 blanks and the 15 digits lose 3.
  std::string field = fixedWidth(readItem(f));
  EXPECT_EQ(field, "quit        ");
  EXPECT_EQ(substring(field, 1, 4), "quit");
  EXPECT_EQ(fixedWidth(readLine(f)), "123456789012");
  EXPECT_EQ(fixedWidth(readLine(f)), std::string(12, ' '));
}

TEST_F(RtTest, WrittenLinesHaveTheExactBytesAndReadBack) {
  Lines lines = {"  lead and trail  ", "", "nam Hero", std::string(600, 'x')};
  FileHandle f = openForWriting("rec.nfo");
  for (const auto& l : lines) writeLine(f, l);
  // A number has a blank in place of a plus sign and a blank after it, so 12 is written as " 12 "
  // and -7 as "-7 ".
  for (int16_t n : {12, -7, 0, -32768, 32767}) writeNumberLine(f, n);
  closeFile(f);
  std::string expected;
  for (const auto& l : lines) expected += l + "\r\n";
  expected += " 12 \r\n-7 \r\n 0 \r\n-32768 \r\n 32767 \r\n";
  EXPECT_EQ(readText(path("rec.nfo")), expected);

  f = openForReading("rec.nfo");
  for (const auto& l : lines) EXPECT_EQ(readLine(f), l);
  EXPECT_EQ(readLine(f), " 12 ");
  closeFile(f);
}

TEST_F(RtTest, WritingReplacesTheOldFileOnlyAtTheClose) {
  writeFile(dir.path(), "saves/p1.nfo", "old\r\n");
  FileHandle f = openForWriting("saves\\p1.nfo");
  for (int i = 0; i < 100; ++i) writeLine(f, "a line of the new record");  // several blocks
  // Long after the first lines were written the old record is still whole; a run that stops here
  // would not damage it.
  EXPECT_EQ(readText(path("saves/p1.nfo")), "old\r\n");
  closeFile(f);
  std::string text = readText(path("saves/p1.nfo"));
  // 24 characters and the two line end bytes make 26 for each line.
  EXPECT_EQ(text.size(), 100u * 26);
  EXPECT_EQ(text.substr(0, 26), "a line of the new record\r\n");
  EXPECT_EQ(folderEntries(path("saves")), std::vector<std::string>{"p1.nfo"});
}

TEST_F(RtTest, WritingCreatesAMissingFileAndEmptiesAnOldOne) {
  writeFile(dir.path(), "old.txt", "long old contents\r\n");
  // Opening and closing without a write is enough to empty or create a file.
  closeFile(openForWriting("old.txt"));
  closeFile(openForWriting("new.txt"));
  EXPECT_TRUE(fileExists(path("new.txt")));
  EXPECT_EQ(readFile(path("new.txt")).size(), 0u);
  EXPECT_EQ(readFile(path("old.txt")).size(), 0u);
}

TEST_F(RtTest, ASecondFileCannotTakeTheSlotAndTheFirstKeepsWhatWasWritten) {
  writeFile(dir.path(), "a.txt", "old a\r\n");
  writeFile(dir.path(), "b.txt", "b\r\n");
  FileHandle f = openForWriting("a.txt");
  writeLine(f, "new a");
  expectFatal([] { openForReading("b.txt"); }, "File already open");
  // The error path closed the file: the written line is in it.
  EXPECT_EQ(readText(path("a.txt")), "new a\r\n");
  // Just a.txt and b.txt: the temporary file is gone after the error as well.
  EXPECT_EQ(folderEntries(dir.path()).size(), 2u);
}

TEST_F(RtTest, AWriteThatDoesNotFitKeepsTheOldFileAndLeavesNoTemporary) {
  writeFile(dir.path(), "saves/p1.nfo", "old\r\n");
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Without this the signal would end the whole test program before the write could report an
  // error.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 700;
  setrlimit(RLIMIT_FSIZE, &small);
  int status = exitStatus([] {
    FileHandle f = openForWriting("saves\\p1.nfo");
    // 100 lines of 12 bytes are 1200, well over the 700 allowed. The test accepts the failure at a
    // write or at the close.
    for (int i = 0; i < 100; ++i) writeLine(f, "0123456789");
    closeFile(f);
  });
  // The limit holds for the whole process, so it is lifted before anything else writes a file.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(m.console.rfind("\r\nDisk full in module ", 0), 0u) << m.console;
  EXPECT_EQ(readText(path("saves/p1.nfo")), "old\r\n");
  EXPECT_EQ(folderEntries(path("saves")), std::vector<std::string>{"p1.nfo"});
}

TEST_F(RtTest, ByteAccessReadsAtPositionsCountedFromOne) {
  // Opening a missing file this way creates it, empty, and reading from it gives zero bytes
  // instead of an error.
  FileHandle f = openForByteAccess("new.lnk");
  EXPECT_TRUE(fileExists(path("new.lnk")));
  EXPECT_EQ(readBytesAt(f, 1, 12), std::string(12, '\0'));
  closeFile(f);
  writeFile(dir.path(), "t.lnk", "abcdef");
  f = openForByteAccess("t.lnk");
  EXPECT_EQ(readBytesAt(f, 1, 3), "abc");
  // Position 5 of "abcdef" has two bytes left; the other two of the four are filled with zeros.
  EXPECT_EQ(readBytesAt(f, 5, 4), bytes("ef\0\0", 4));
  EXPECT_EQ(readBytesAt(f, 1000, 12), std::string(12, '\0'));
  // Positions past the end are fine, but 0 lies before the first byte and is fatal.
  expectFatal([&] { readBytesAt(f, 0, 12); }, "Bad record number");
  EXPECT_EQ(readText(path("t.lnk")), "abcdef");
}

TEST_F(RtTest, ByteAccessReadsAReadOnlyFile) {
  // Root ignores the file mode, so the read-only case would not be tested at all.
  if (geteuid() == 0) GTEST_SKIP() << "root opens read-only files for writing";
  writeFile(dir.path(), "ro.lnk", "abcdef");
  ASSERT_EQ(chmod(path("ro.lnk").c_str(), 0444), 0);
  FileHandle f = openForByteAccess("ro.lnk");
  EXPECT_EQ(readBytesAt(f, 2, 3), "bcd");
  closeFile(f);
  EXPECT_EQ(readText(path("ro.lnk")), "abcdef");
}

TEST_F(RtTest, OpenFailuresHaveTheirMessages) {
  writeFile(dir.path(), "saves/1.sav", "x");
  expectFatal([] { openForReading("saves\\missing.sav"); }, "File not found");
  expectFatal([] { openForReading("nofolder\\1.sav"); }, "Path not found");
  expectFatal([] { openForWriting("nofolder\\1.sav"); }, "Path not found");
  expectFatal([] { openForByteAccess("nofolder\\1.lnk"); }, "Path not found");
  expectFatal([] { openForReading("saves"); }, "Path/File access error");
  expectFatal([] { openForWriting("saves"); }, "Path/File access error");
  // 1.sav is a file, so using it as a folder is a path error, not a missing file.
  expectFatal([] { openForReading("saves\\1.sav\\x"); }, "Path not found");
  EXPECT_FALSE(fileExists(path("nofolder")));
}

TEST_F(RtTest, AReadThatFailsForAnyOtherReasonIsFileNotFound) {
  // A link to itself fails with a loop error on opening, which is neither a missing file nor a
  // missing folder. It stands for the reasons that have no message of their own.
  ASSERT_EQ(symlink("loop.pic", path("loop.pic").c_str()), 0);
  expectFatal([] { openForReading("loop.pic"); }, "File not found");
  expectFatal([] { openHostFileForReading("loop.pic", "loadImageFile"); }, "File not found");
}

TEST_F(RtTest, HandlesUsedTheWrongWayAreRefused) {
  writeFile(dir.path(), "a.txt", "a\r\n");
  FileHandle f = openForReading("a.txt");
  expectFatal([&] { writeLine(f, "x"); }, "Bad file mode");
  // The fatal error above has closed a.txt, so from here on no handle is open. Reading through one
  // that isn't open is fatal, while closing one does nothing.
  expectFatal([] { readLine(2); }, "Bad file mode");
  expectFatal([] { readLine(0); }, "Bad file mode");
  closeFile(7);  // not open: nothing happens
  closeFile(300);
  EXPECT_EQ(readText(path("a.txt")), "a\r\n");
}

TEST_F(RtTest, EveryOpenIsTracedWithTheGivenName) {
  m.openTrace(path("trace.txt"));
  writeFile(dir.path(), "saves/p1.nfo", "x\r\n");
  closeFile(openForReading("saves\\p1.nfo"));
  closeFile(openForWriting("temp.loc"));
  closeFile(openForByteAccess("rpg.lnk"));
  openHostFileForReading("SAVES\\P1.NFO", "loadImageFile");
  m.openTrace(path("trace2.txt"));  // flushes the first
  std::string trace = readText(path("trace.txt"));
  // Names appear as the caller spelled them, not as found on disk; only the backslash is doubled
  // by the quoting.
  EXPECT_NE(trace.find("open read \"saves\\\\p1.nfo\""), std::string::npos) << trace;
  EXPECT_NE(trace.find("open write \"temp.loc\""), std::string::npos) << trace;
  EXPECT_NE(trace.find("open bytes \"rpg.lnk\""), std::string::npos) << trace;
  EXPECT_NE(trace.find("open read \"SAVES\\\\P1.NFO\""), std::string::npos) << trace;
}

TEST_F(RtTest, HostFileForReadingIsCloseOnExecAndFailsLikeReading) {
  writeFile(dir.path(), "graphics/kv.pic", "data");
  GameFile file = openHostFileForReading("graphics\\KV.PIC", "loadImageFile");
  int fd = file.descriptor();
  ASSERT_GE(fd, 0);
  // Programs started while the file is open must not inherit its descriptor.
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  char buf[8];
  // The buffer has room for 8, but the file holds only the 4 bytes of "data".
  EXPECT_EQ(read(fd, buf, sizeof buf), 4);
  file.close();
  expectFatal([] { openHostFileForReading("graphics\\none.pic", "loadImageFile"); },
              "File not found");
  std::string err = m.reports;
  // The caller's name given at the open is what the report shows as the failed operation.
  EXPECT_NE(err.find("loadImageFile \"graphics\\none.pic\""), std::string::npos) << err;
}

struct SubCase {
  std::string text;
  int column, count;
  std::string expected;
};

TEST_F(RtTest, SubstringTakesColumnsCountedFromOne) {
  // A column past the end or a count that is too large just gives less text. Only a column below 1
  // or a negative count is an error.
  for (const auto& c : std::vector<SubCase>{{"abc", 4, 2, ""},
                                            {"abc", 2, 5, "bc"},
                                            {"abc", 1, 0, ""},
                                            {"abc", 1, 3, "abc"},
                                            {"  level = 12", 11, 2, "12"},
                                            {"", 1, 1, ""}})
    EXPECT_EQ(substring(c.text, c.column, c.count), c.expected) << c.text << " " << c.column;
  expectFatal([] { substring("abc", 0, 1); }, "Illegal function call");
  expectFatal([] { substring("abc", 1, -1); }, "Illegal function call");
}

TEST_F(RtTest, ParseNumberReadsTheLeadingNumber) {
  struct Case {
    std::string text;
    double value;
  };
  // Blanks, tabs and line breaks are skipped even between digits, so "1 2" is 12. Reading stops at
  // the first character that doesn't fit, and an unfinished exponent is left out: "1e+" is 1. Both
  // E and D start an exponent. &H is hexadecimal, while &O or a bare & is octal: &17 is 8 + 7 =
  // 15, and &8 has no valid digit and gives 0.
  for (const auto& c : std::vector<Case>{{" 5", 5},        {"5 ", 5},        {"5a", 5},
                                         {"  ", 0},        {"a5", 0},        {"", 0},
                                         {"1 2", 12},      {"-3", -3},       {"+4", 4},
                                         {"- 3", -3},      {"1\t2\r\n3", 123}, {"1.5", 1.5},
                                         {".5", 0.5},      {"-.25", -0.25},  {"3.25.5", 3.25},
                                         {"2E3", 2000},    {"2d-1", 0.2},    {"1e", 1},
                                         {"1e+", 1},       {"7x1", 7},       {"&H1F", 31},
                                         {"&h ff", 255},   {"&O17", 15},     {"&17", 15},
                                         {"&8", 0},        {"&Hg", 0},       {"1e-400", 0},
                                         {"0012", 12}})
    EXPECT_EQ(parseNumber(c.text), c.value) << testing::PrintToString(c.text);
  // Too large a number becomes infinity without an error here; toInteger is where it turns into an
  // overflow.
  EXPECT_TRUE(std::isinf(parseNumber("1e400")));
  EXPECT_LT(parseNumber("-1e400"), 0);
}

TEST_F(RtTest, NumberTextAndUpperCase) {
  EXPECT_EQ(numberText(1), " 1");
  EXPECT_EQ(numberText(-15), "-15");
  EXPECT_EQ(numberText(0), " 0");
  EXPECT_EQ(numberText(-32768), "-32768");
  // Column 1 holds the sign or a blank, so the digits of a positive number start at column 2.
  // There is no blank at the end, unlike in writeNumberLine.
  EXPECT_EQ(substring(numberText(3), 2, 1), "3");
  EXPECT_EQ(upperCase("y"), "Y");
  // The backquote and the brace are the neighbours of a and z, so they test both ends of the
  // range.
  EXPECT_EQ(upperCase("az{`@9"), "AZ{`@9");
  // Key codes must pass through unchanged, and so must bytes above 127, such as 0xE4 below.
  EXPECT_EQ(upperCase(keys::up), keys::up);
  EXPECT_EQ(upperCase("\xe4x"), "\xe4X");
}

}  // namespace
