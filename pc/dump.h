// A dump of the PC's screen: NAME.png as a person sees it (each index shown
// through the registers) and NAME.screen (the 64000 indices, then the 768
// register values).
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int dumpWidth = 320, dumpHeight = 200, dumpPixels = dumpWidth * dumpHeight;

// False when either file cannot be written, with why naming the file and
// the system's reason; neither file is then left behind.
bool writeScreenDump(const std::string& name, const uint8_t* screen,
                     const std::array<uint8_t, 768>& dac, std::string* why = nullptr);
