// The command line's table: what each option sets, and the first bad one's
// reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace {

// Runs option lists through parseOptions and compares the Options fields, or the error text, with
// what each list should give. The helper puts "rpg" in front as the program name, and the argument
// pointers lead into its own copy of the list, so they hold only until it returns. The tests use a
// new Options for each list, so nothing carries over from one parse to the next.
bool parse(std::vector<std::string> args, Options& o, std::string& error) {
  std::vector<char*> argv{const_cast<char*>("rpg")};
  for (auto& a : args) argv.push_back(a.data());
  return parseOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}

TEST(Options, EachOptionSetsItsField) {
  Options o;
  std::string error;
  ASSERT_TRUE(parse({"--headless", "--game-dir", "g", "--script", "s", "--trace", "t", "--clock",
                     "7:05:09.01", "--max-frames", "99", "--max-seconds", "7", "--pace", "0", "--config", "c"},
                    o, error))
      << error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.gameDir, "g");
  EXPECT_EQ(o.script, "s");
  EXPECT_EQ(o.trace, "t");
  // The clock is held in hundredths of a second since midnight: 7:05:09.01 is 25509 seconds, so
  // 2550901.
  EXPECT_EQ(o.clock, ((7u * 60 + 5) * 60 + 9) * 100 + 1);
  EXPECT_EQ(o.maxFrames, 99u);
  EXPECT_EQ(o.maxSeconds, 7u);
  EXPECT_EQ(o.pace, 0);
  EXPECT_EQ(o.config, "c");
  EXPECT_TRUE(o.headlessOnlyGiven);
  EXPECT_FALSE(o.help || o.version);
}

// Window options become settings by the settings file's names, in order, so
// that they can be applied after the file.
TEST(Options, WindowOptionsBecomeSettingsInOrder) {
  Options o;
  std::string error;
  ASSERT_TRUE(parse({"--scale", "4", "--integer", "--windowed", "--no-aspect", "--bind",
                     "Keypad 5=Enter", "--shots", "/s", "--record", "r"},
                    o, error))
      << error;
  // Short forms are spelled out as settings: --integer becomes pixels integer, --windowed becomes
  // fullscreen no, and the = in a binding becomes a space. --record is no setting and goes to its
  // own field.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"scale", "4"},     {"pixels", "integer"},     {"fullscreen", "no"},
      {"aspect", "no"},   {"bind", "Keypad 5 Enter"}, {"shots", "/s"}};
  EXPECT_EQ(o.window, want);
  EXPECT_EQ(o.record, "r");
  EXPECT_FALSE(o.headlessOnlyGiven);
}

TEST(Options, TheFirstBadOptionIsNamed) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"--game-dir"}, "--game-dir needs a value"},
      {{"--game-dir", ""}, "--game-dir needs a directory"},
      {{"--record", ""}, "--record needs a file name"},
      {{"--clock", "24:00:00.00"}, "bad --clock \"24:00:00.00\" (HH:MM:SS.CC)"},
      {{"--max-frames", "0"}, "bad --max-frames \"0\" (a count of 1 or more)"},
      {{"--max-seconds", "-1"}, "bad --max-seconds \"-1\" (a count of 1 or more)"},
      {{"--pace", "1001"}, "bad --pace \"1001\" (0 to 1000 frames)"},
      {{"--scale", "17"}, "bad scale \"17\" (1 to 16)"},
      {{"--pixels", "soft", "--bogus"}, "bad pixels \"soft\" (sharp, nearest or integer)"},
  };
  // The last case has two bad options, and the exact comparison proves that parsing stopped at the
  // first.
  for (const auto& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(parse(c.args, o, error)) << c.args[0];
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
