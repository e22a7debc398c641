/*
 * Runs each cinema scene with and without a key press and compares their lengths in frames;
 * arguments naming no scene must take no frames.
 */
#include <string>

#include <gtest/gtest.h>

#include "programs/siblings.h"
#include "pc/machine.h"
#include "tests/programs/programs_support.h"

namespace {

class CinemaTest : public SiblingTest, public testing::WithParamInterface<int> {};

TEST_P(CinemaTest, AKeyEndsTheSceneEarly) {
  std::string scene = std::to_string(GetParam());
  ASSERT_TRUE(run("type Enter", [&] { runCinema(scene); }));
  // Kept because frames is read again after the keyless run, which must be over 300 frames longer.
  uint64_t withKey = frames;
  ASSERT_TRUE(run("", [&] { runCinema(scene); }));
  EXPECT_LT(withKey + 300, frames);
  EXPECT_FALSE(fileExists(dir / "temp.loc"));
}

// Range leaves out its end, so this is scenes 1 to 7.
INSTANTIATE_TEST_SUITE_P(Scenes, CinemaTest, testing::Range(1, 8),
                         [](const testing::TestParamInfo<int>& i) {
                           return "Scene" + std::to_string(i.param);
                         });

TEST_F(SiblingTest, CinemaOutsideOneToSevenShowsNothing) {
  for (const char* arg : {"0", "8", "", "x", "2.5", "-1"}) {
    ASSERT_TRUE(run("", [&] { runCinema(arg); })) << arg;
    EXPECT_EQ(frames, 0u) << arg;
  }
}

}  // namespace
