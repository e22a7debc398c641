// Test support for the standard programs: a game directory with the demo's
// description and a player record, and a run of one program's operation on
// a headless machine.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programs/description.h"
#include "tests/support/gamedir.h"

class SiblingTest : public testing::Test {
 public:
  // The lines of the record the tests start from: odd blanks and text
  // beside the values, so that a rewrite that is not exact shows.
  static std::vector<std::string> sampleRecord(int level, int hp, int hpMax, int mp, int mpMax);
 protected:
  void SetUp() override;
  void TearDown() override;
  // A description file in place of the demo's.
  void writeDescription(const std::string& file, const std::string& text);
  // The player record, 20 lines with CR LF.
  void writeRecord(const std::vector<std::string>& lines);
  std::vector<std::string> record(const std::string& rel = "saves/p1.nfo");
  std::string answer() { return readText(dir / "temp.loc"); }
  // Runs body with the script's keys; true when body returned by itself.
  bool run(const std::string& script, const std::function<void()>& body);

  TempDir dir;
  uint64_t frames = 0;  // frames the last run took
};
