#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "programs/siblings.h"
#include "pc/machine.h"
#include "tests/programs/programs_support.h"

namespace {

// The game fades its palette in over whatever the screen holds when a
// program ends: each way out of each program leaves the screen black, so
// the map comes back without the program's last picture.
struct Ending {
  const char* name;
  std::string keys;
  std::function<void()> program;
  std::string answer;  // what it hands back, so the case is the way out it names
};

class EndingTest : public SiblingTest, public testing::WithParamInterface<Ending> {};

std::string times(const std::string& step, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += step;
  return s;
}

TEST_P(EndingTest, LeavesTheScreenBlack) {
  writeRecord(sampleRecord(1, GetParam().name == std::string("FightLost") ? 3 : 24, 24, 0, 6));
  long lit = -1;
  ASSERT_TRUE(run(GetParam().keys, [&] {
    GetParam().program();
    const uint8_t* s = machine().screen();
    lit = std::count_if(s, s + pageBytes, [](uint8_t v) { return v != 0; });
  }));
  EXPECT_EQ(lit, 0) << "pixels not black when the program ended";
  EXPECT_EQ(answer(), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, EndingTest,
    testing::Values(Ending{"FightWon", times("type Enter\n", 30), [] { runFight("fight\\grass1"); }, "Won\r\n"},
                    Ending{"FightFled", times("type Up Enter\n", 30), [] { runFight("fight\\cave1"); }, "Won\r\n"},
                    Ending{"FightLost", times("type Enter\n", 3), [] { runFight("fight\\cave1"); }, "Quit\r\n"},
                    Ending{"VillageLeft", "type Up Enter\n", [] { runVillage("village1    "); }, "        4020\r\n"},
                    Ending{"StatsResumed", "type Enter\n", [] { runStats(); }, "resume\r\n"},
                    Ending{"Scene", "type Enter\n", [] { runCinema("1"); }, ""}),
    [](const testing::TestParamInfo<Ending>& i) { return std::string(i.param.name); });

}  // namespace
