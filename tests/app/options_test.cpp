// The command line's table: what each option sets, and the first bad one's
// reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace {

// Builds the argument list as main would get it, with the program's name first, so argc is one
// more than args. The vector is taken by value because argv needs writable characters: the
// pointers lead into this copy, which lives until parseOptions has returned, and the caller's
// strings stay as they were. No null pointer ends argv here, so the count alone marks its end.
bool parse(std::vector<std::string> args, Options& o, std::string& error) {
  std::vector<char*> argv{const_cast<char*>("rpg")};
  for (auto& a : args) argv.push_back(a.data());
  return parseOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}

TEST(Options, EachOptionSetsItsField) {
  Options o;
  std::string error;
  ASSERT_TRUE(parse({"--headless", "--game-dir", "g", "--script", "s", "--trace", "t", "--clock",
                     "7:05:09.01", "--max-frames", "99", "--max-seconds", "7", "--pace", "0"},
                    o, error))
      << error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.gameDir, "g");
  EXPECT_EQ(o.script, "s");
  EXPECT_EQ(o.trace, "t");
  // Hundredths of a second since midnight: 7:05 is 425 minutes, with the 9 seconds 25509 seconds,
  // and with the last .01 that makes 2550901.
  EXPECT_EQ(o.clock, ((7u * 60 + 5) * 60 + 9) * 100 + 1);
  EXPECT_EQ(o.maxFrames, 99u);
  EXPECT_EQ(o.maxSeconds, 7u);
  // Zero is a valid pace, the low end of 0 to 1000, whereas the two --max counts start at 1.
  EXPECT_EQ(o.pace, 0);
  EXPECT_FALSE(o.help || o.version);
}

// Window options become settings by the settings file's names, in order, so
// that they can be applied after the file.
TEST(Options, WindowOptionsBecomeSettingsInOrder) {
  Options o;
  std::string error;
  ASSERT_TRUE(parse({"--scale", "4", "--integer", "--windowed", "--no-aspect", "--bind",
                     "Keypad 5=Enter", "--shots", "/s", "--record", "r", "--config", "c"},
                    o, error))
      << error;
  // An option without a value still gives a pair: --integer becomes pixels = integer, --windowed
  // becomes fullscreen = no. For --bind the "=" turns into a space, while the space inside "Keypad
  // 5" stays.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"scale", "4"},     {"pixels", "integer"},     {"fullscreen", "no"},
      {"aspect", "no"},   {"bind", "Keypad 5 Enter"}, {"shots", "/s"}};
  EXPECT_EQ(o.window, want);
  // These two have fields of their own; the exact comparison above also shows that they add no
  // pair to the window list.
  EXPECT_EQ(o.record, "r");
  EXPECT_EQ(o.config, "c");
}

TEST(Options, TheFirstBadOptionIsNamed) {
  // Rows with two faults fix which one is told: "--pixels soft" comes before --bogus and wins.
  // --fullscreen is refused even though --headless follows it, so the check of the mode can't
  // depend on the order of the two. A long value is cut: 200 nines show as 80, then "..." and the
  // full length.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"--game-dir"}, "--game-dir needs a value"},
      {{"--game-dir", ""}, "--game-dir needs a directory"},
      {{"--record", ""}, "--record needs a file name"},
      {{"--clock", "24:00:00.00"}, "bad --clock \"24:00:00.00\" (HH:MM:SS.CC)"},
      {{"--max-frames", "0"}, "bad --max-frames \"0\" (a count of 1 or more)"},
      {{"--max-seconds", "-1"}, "bad --max-seconds \"-1\" (a count of 1 or more)"},
      {{"--pace", "1001"}, "bad --pace \"1001\" (0 to 1000 frames)"},
      {{"--scale", "17"}, "bad --scale \"17\" (1 to 16)"},
      {{"--pixels", "soft", "--bogus"}, "bad --pixels \"soft\" (sharp, nearest or integer)"},
      // The value as the option had it, escaped and cut as the trace would show it.
      {{"--bind", "W=Foo"}, "bad --bind \"W=Foo\" (unknown PC key \"Foo\"; the scripts' key names, as in \"Up\", \"Enter\", \"y\")"},
      {{"--clock", "1\n2\x1b"}, "bad --clock \"1\\x0A2\\x1B\" (HH:MM:SS.CC)"},
      {{"--pace", std::string(200, '9')}, "bad --pace \"" + std::string(80, '9') + "...\" (200 bytes) (0 to 1000 frames)"},
      // The syntax: --opt=value, --, one option a word.
      {{"--headless=yes"}, "--headless takes no value, not \"yes\""},
      {{"--bogus=1"}, "unknown option \"--bogus\""},
      {{"-x"}, "unknown option \"-x\""},
      {{"game"}, "rpg takes no words besides its options, not \"game\""},
      {{"--", "--help"}, "rpg takes no words besides its options, not \"--help\""},
      {{"--game-dir="}, "--game-dir needs a directory"},
      // An option that does nothing in the mode chosen.
      {{"--headless", "--scale", "4"}, "--scale is an option of the window; --headless takes none of them"},
      {{"--fullscreen", "--headless"}, "--fullscreen is an option of the window; --headless takes none of them"},
      {{"--headless", "--bind", "W=Up"}, "--bind is an option of the window; --headless takes none of them"},
      {{"--headless", "--shots", "/nonexistent"}, "--shots is an option of the window; --headless takes none of them"},
      {{"--headless", "--config", "nope.conf"}, "--config is an option of the window; --headless takes none of them"},
      {{"--headless", "--record", "r"}, "--record is an option of the window; --headless takes none of them"},
      {{"--script", "s"}, "--script needs --headless"},
      {{"--max-seconds=5"}, "--max-seconds needs --headless"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so that no field or message of an earlier one can pass for this one's.
    Options o;
    std::string error;
    EXPECT_FALSE(parse(c.args, o, error)) << c.args[0] << ": " << c.error;
    // The whole message is compared, so a change of wording in the parser has to be made in this
    // table too.
    EXPECT_EQ(error, c.error);
  }
}

// The syntax Linux users expect: "--opt=value" is "--opt value" (the value
// is the rest, "=" and all), "--" ends the options, -V is --version.
TEST(Options, ValuesAfterAnEqualsSignAndTheShortNames) {
  // Here scale also says how the case ends: above 0 it is the one window setting expected, 0 means
  // none is given, and -1 means that parsing must fail. The last row is such a failure: --version
  // doesn't excuse the bad --scale after it.
  const struct {
    std::vector<std::string> args;
    std::string gameDir, trace;
    int scale;
    bool version;
  } cases[] = {
      {{"--game-dir=x", "--trace", "t"}, "x", "t", 0, false},
      {{"--game-dir=a=b", "--trace=t"}, "a=b", "t", 0, false},
      {{"--scale=4", "--"}, "", "", 4, false},
      {{"-V"}, "", "", 0, true},
      {{"--version", "--scale", "0"}, "", "", -1, true},
  };
  for (const auto& c : cases) {
    Options o;
    std::string error;
    bool ok = parse(c.args, o, error);
    EXPECT_EQ(ok, c.scale >= 0) << c.args[0] << ": " << error;
    // After a refusal the fields aren't compared.
    if (!ok) continue;
    EXPECT_EQ(o.gameDir, c.gameDir) << c.args[0];
    EXPECT_EQ(o.trace, c.trace) << c.args[0];
    EXPECT_EQ(o.version, c.version) << c.args[0];
    if (c.scale > 0) {
      // An assertion rather than an expectation, since the next line reads the first element; a
      // wrong size ends the whole test, later cases included.
      ASSERT_EQ(o.window.size(), 1u);
      EXPECT_EQ(o.window[0], std::make_pair(std::string("scale"), std::to_string(c.scale)));
    }
  }
}

}  // namespace
