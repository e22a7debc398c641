// The window's console: the details of a fatal error, wrapped for its 40
// columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/sdl/sdl_machine.h"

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

}  // namespace
