// The command line of rpg: one table of options, each with what it sets.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Options {
  bool headless = false;
  bool help = false;
  bool version = false;
  bool listGames = false;  // --list-games
  std::string gameDir;     // --game-dir; empty: chosen (app/games.h)
  std::string gameName;    // --game: an installed game by its name
  std::string script;
  std::string trace;
  uint32_t clock = 12 * 360000;  // hundredths since midnight
  uint64_t maxFrames = 1000000;
  uint64_t maxSeconds = 0;  // 0: no limit
  int pace = 2;
  std::string config;  // the settings file, when named
  std::string record;
  std::vector<std::pair<std::string, std::string>> window;  // window settings, in order
  bool headlessOnlyGiven = false;  // --script, --clock, --max-frames or --max-seconds
};

// The usage text of --help and of a bad command line.
extern const char optionsUsage[];

// Reads argv[1..argc) into o; false with the reason on the first bad one.
bool parseOptions(int argc, char** argv, Options& o, std::string& error);

// HH:MM:SS.CC, hours of one or two digits, the rest of two.
bool parseClock(const std::string& text, uint32_t& hundredths);
