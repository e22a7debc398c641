// The script language: steps, key names, bad lines, and files and streams
// read as the run needs them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "hosts/input/script.h"
#include "tests/support/gamedir.h"

namespace {

// Feeds script text through parseScript and compares the steps that come out: a kind, the line it
// stood on, and keys, code, count or name as the kind needs. Refused lines are checked through the
// line number in the error text. The last test takes parseScript's answer as the expected one and
// reads the same text with ScriptReader, which hands out one step per call of next, first from a
// file and then from a pipe.
TEST(Script, ParsesStepsSkippingBlankAndCommentLines) {
  std::vector<ScriptStep> s;
  std::string error;
  ASSERT_TRUE(parseScript("# tour\r\n\r\ntype Down y Enter\r\n  hold Right\nrelease\n"
                          "polls 3\npasses 4\nframes 70\ndump shot1\n   # note\nend",
                          s, error))
      << error;
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[0].kind, ScriptStep::type);
  EXPECT_EQ(s[0].line, 3);
  using K = std::pair<uint8_t, uint8_t>;
  // A pair is the ASCII code, then the scan code. Down has no character, so its first half is 0.
  EXPECT_EQ(s[0].keys, (std::vector<K>{{0, 80}, {'y', 21}, {13, 28}}));
  EXPECT_EQ(s[1].kind, ScriptStep::hold);
  EXPECT_EQ(s[1].code, 77);
  EXPECT_EQ(s[2].kind, ScriptStep::release);
  EXPECT_EQ(s[3].kind, ScriptStep::polls);
  EXPECT_EQ(s[3].count, 3u);
  EXPECT_EQ(s[4].kind, ScriptStep::passes);
  EXPECT_EQ(s[4].count, 4u);
  EXPECT_EQ(s[5].kind, ScriptStep::frames);
  EXPECT_EQ(s[5].count, 70u);
  EXPECT_EQ(s[6].kind, ScriptStep::dump);
  EXPECT_EQ(s[6].name, "shot1");
  EXPECT_EQ(s[7].kind, ScriptStep::end);
  EXPECT_EQ(s[7].line, 11);
}

TEST(Script, KeyNames) {
  struct Case {
    const char* name;
    uint8_t ascii, scan;
  } cases[] = {
      {"Enter", 13, 28}, {"Esc", 27, 1},      {"Up", 0, 72},     {"Down", 0, 80},
      {"Left", 0, 75},   {"Right", 0, 77},    {"Space", 32, 57}, {"Backspace", 8, 14},
      {"Tab", 9, 15},    {"a", 'a', 30},      {"N", 'N', 49},    {"7", '7', 8},
      {"0", '0', 11},    {"?", '?', 53},      {"q", 'q', 16},    {"m", 'm', 50},
  };
  for (const auto& c : cases) {
    std::vector<ScriptStep> s;
    std::string error;
    ASSERT_TRUE(parseScript(std::string("type ") + c.name + "\nhold " + c.name, s, error))
        << c.name << ": " << error;
    ASSERT_EQ(s[0].keys.size(), 1u);
    EXPECT_EQ(s[0].keys[0].first, c.ascii) << c.name;
    EXPECT_EQ(s[0].keys[0].second, c.scan) << c.name;
    EXPECT_EQ(s[1].code, c.scan) << c.name;  // held: the make code of the key
  }
}

TEST(Script, BadLinesNameTheLine) {
  // Names are case-sensitive ("enter" fails), counts are plain digits that must fit, and a type
  // line holds at most 15 keys.
  const char* bad[] = {
      "jump 3",        "type",        "type Foo",      "type ab",      "type enter",
      "hold",          "hold Up Down", "release x",    "frames",       "frames -1",
      "frames x",      "frames 1 2",  "polls 1.5",     "passes +2",    "frames 99999999999999999999999",
      "dump",          "dump a b",    "end now",       "type a a a a a a a a a a a a a a a a",
  };
  for (const char* line : bad) {
    std::vector<ScriptStep> s;
    std::string error;
    EXPECT_FALSE(parseScript(std::string("type a\n# c\n") + line + "\nend\n", s, error)) << line;
    EXPECT_NE(error.find("line 3"), std::string::npos) << line << ": " << error;
  }
  std::vector<ScriptStep> s;
  std::string error;
  EXPECT_TRUE(parseScript("type a a a a a a a a a a a a a a a", s, error)) << "15 keys fit";
}

// Script files are read a line at a time: a regular file is checked whole
// at open, a stream (here a pipe) gives its bad line when the run reaches it.
TEST(ScriptReader, ReadsFilesAndStreamsAsTheTextParses) {
  const std::string text = "# tour\r\ntype Down y\n\nhold Right\nframes 70\ndump a\nend";
  std::vector<ScriptStep> expected;
  std::string error;
  ASSERT_TRUE(parseScript(text, expected, error)) << error;
  TempDir dir;
  writeFile(dir.path(), "s.script", text);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The short text fits in the pipe's buffer, so one thread can write it whole before reading.
  // Closing the write end lets the reader see the end of the stream.
  ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  for (std::string path : {dir / "s.script", "/dev/fd/" + std::to_string(fds[0])}) {
    ScriptReader reader;
    ASSERT_TRUE(reader.open(path, error)) << error;
    std::vector<ScriptStep> got;
    ScriptStep step;
    while (reader.next(step, error) == ScriptReader::Next::step) got.push_back(step);
    // The loop above also stops on an error, so a reader that gave up early shows here as too few
    // steps.
    ASSERT_EQ(got.size(), expected.size()) << path;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, expected[i].kind) << path << " step " << i;
      EXPECT_EQ(got[i].line, expected[i].line) << path << " step " << i;
      EXPECT_EQ(got[i].keys, expected[i].keys) << path << " step " << i;
      EXPECT_EQ(got[i].name, expected[i].name) << path << " step " << i;
    }
  }
  close(fds[0]);
}

}  // namespace
