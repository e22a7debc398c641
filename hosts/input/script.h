// The script language of the headless runner: key names, steps and their
// parsing, and script files read as the run needs them. The recorder
// (--record) writes it and the window's key bindings name PC keys in it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/fd.h"

struct ScriptStep {
  enum Kind { type, hold, release, polls, passes, frames, dump, end } kind;
  std::vector<std::pair<uint8_t, uint8_t>> keys;  // type: (ascii, scan) each
  uint8_t code = 0;                               // hold: make code
  uint64_t count = 0;                             // polls, passes, frames
  std::string name;                               // dump
  int line = 0;                                   // line in the script file
};

// The longest script line, in bytes before its line end.
constexpr std::size_t maxScriptLine = 4096;

// One line of a script: a step, nothing (blank or comment), or a bad line
// (false, with a message naming line lineNo).
bool parseScriptLine(const std::string& line, int lineNo, std::optional<ScriptStep>& step,
                     std::string& error);

// A script key name ("Enter", "Up", "y") as (character code, scan code);
// false when it names no key.
bool parseKeyName(const std::string& word, uint8_t& ascii, uint8_t& scan);

// Parses a script; on a bad line returns false with a message naming it.
bool parseScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error);

// A script file read a line at a time, when the run needs its next step: a
// pipe or a terminal works as well as a file, and memory stays bounded
// whatever the input. A regular file is checked whole first, so that a bad
// line ends the run before it begins.
class ScriptReader {
 public:
  ScriptReader() = default;
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  // The time by which the run must end (--max-seconds): neither the check
  // of a file in open nor a wait for input goes on past it. None by default.
  void setDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }

  // False with a message (which names the file) when it cannot be read or
  // a regular file has a bad line; false and overTime() when the deadline
  // came first.
  bool open(const std::string& path, std::string& error);
  bool overTime() const { return overTime_; }
  const std::string& path() const { return path_; }

  enum class Next { step, end, bad, stopped, overTime };
  // The next step; end after the last; bad with a message naming the file
  // and the line; stopped when a stop signal came while waiting for input,
  // overTime when the deadline did.
  Next next(ScriptStep& step, std::string& error);

 private:
  enum class Line { line, end, tooLong, failed, stopped, overTime };
  Line readLine(std::string& line);
  bool fill();  // more bytes into the buffer; false at the end or a failure

  std::string path_;
  UniqueFd fd_;
  bool stream_ = false;  // not a regular file: wait for input with poll
  char buffer_[4096];
  std::size_t start_ = 0, end_ = 0;
  bool eof_ = false, stopped_ = false, overTime_ = false;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  int readError_ = 0;
  int lineNo_ = 0;
};

// The script's name for a key text of the buffer (character code, scan
// code); empty when a script cannot type it.
std::string scriptKeyName(uint8_t ascii, uint8_t scan);
// Every key name a script knows: the named keys, then the printable
// characters.
const std::vector<std::string>& allKeyNames();
