// The descriptor owner: exactly one owner closes, whatever path it takes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "os/fd.h"

namespace {

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, TheLastOwnerClosesAndAMovedFromOneHoldsNothing) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  int readEnd = ends[0];
  UniqueFd writer(ends[1]);
  {
    UniqueFd a(readEnd);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a.valid());
    UniqueFd c;
    c = std::move(b);
    EXPECT_EQ(c.get(), readEnd);
    EXPECT_TRUE(isOpen(readEnd));
  }
  EXPECT_FALSE(isOpen(readEnd));
  int kept = writer.release();
  EXPECT_FALSE(writer.valid());
  EXPECT_TRUE(isOpen(kept));
  writer.reset(kept);
  EXPECT_TRUE(writer.close());
  EXPECT_FALSE(isOpen(kept));
  EXPECT_TRUE(writer.close());  // nothing held: nothing to fail
}

}  // namespace
