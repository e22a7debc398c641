// Test support: a small file system of the test's own, to fill.
#pragma once

#include <cstddef>
#include <string>

// A small file system of its own at dir for this test process and what it
// runs, or why there can be none (only a process that may mount one); the
// empty text when mounted. Nothing mounted is seen outside the process.
std::string mountSmallDisk(const std::string& dir, std::size_t bytes);

// Fills dir's file system but for about room bytes, with dir/.filler.
void leaveRoom(const std::string& dir, std::size_t room);
