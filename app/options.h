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
  std::vector<std::pair<std::string, std::string>> windowGiven;  // the same as given: (option, value)
};

// The usage text of --help; its last line is the exit statuses.
const std::string& optionsUsage();

// The exit statuses, one table for --help, the manual page and the README.
struct ExitStatus {
  const char* status;   // "0", ..., "128+N"
  const char* meaning;  // what ends the program so
};
extern const ExitStatus exitStatuses[5];

// Every option's name, in the order of the table (for the manual's check).
std::vector<std::string> optionNames();

// Reads argv[1..argc) into o: "--name value" or "--name=value"; "--" ends
// the options. False with the reason on the first bad one; an option that
// does nothing in the mode chosen (a window's option with --headless, a
// script's without it) is one.
bool parseOptions(int argc, char** argv, Options& o, std::string& error);

// HH:MM:SS.CC, hours of one or two digits, the rest of two.
bool parseClock(const std::string& text, uint32_t& hundredths);
