#include "hosts/input/script.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "hosts/input/counts.h"
#include "pc/machine.h"
#include "os/files/optionfiles.h"
#include "os/quoted.h"
#include "os/stopsignals.h"
#include "os/syscall.h"

namespace {

// Set-1 make codes of the printable characters on a US keyboard; a shifted
// character has the code of the key it sits on. 0 = no such character.
uint8_t characterScanCode(char c) {
  static const char* const rows[] = {
      // code 2..13, unshifted then shifted
      "1234567890-=", "!@#$%^&*()_+",
      // code 16..27
      "qwertyuiop[]", "QWERTYUIOP{}",
      // code 30..41
      "asdfghjkl;'`", "ASDFGHJKL:\"~",
      // code 43..53
      "\\zxcvbnm,./", "|ZXCVBNM<>?",
  };
  static const int firstCode[] = {2, 2, 16, 16, 30, 30, 43, 43};
  for (int r = 0; r < 8; ++r)
    for (int i = 0; rows[r][i] != '\0'; ++i)
      if (rows[r][i] == c) return static_cast<uint8_t>(firstCode[r] + i);
  return 0;
}

struct KeyName {
  const char* name;
  uint8_t ascii, scan;
};

const KeyName namedKeys[] = {
    {"Enter", 13, 28}, {"Esc", 27, 1},      {"Up", 0, 72},      {"Down", 0, 80},
    {"Left", 0, 75},   {"Right", 0, 77},    {"Space", 32, 57},  {"Backspace", 8, 14},
    {"Tab", 9, 15},
};


std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace

bool parseKeyName(const std::string& word, uint8_t& ascii, uint8_t& scan) {
  for (const auto& k : namedKeys)
    if (word == k.name) {
      ascii = k.ascii;
      scan = k.scan;
      return true;
    }
  if (word.size() != 1) return false;
  uint8_t s = characterScanCode(word[0]);
  if (s == 0) return false;
  ascii = static_cast<uint8_t>(word[0]);
  scan = s;
  return true;
}

bool parseScriptLine(const std::string& line, int lineNo, std::optional<ScriptStep>& step,
                     std::string& error) {
  step.reset();
  auto fail = [&](const std::string& why) {
    error = "script line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  // A line end of CR LF is not counted.
  std::size_t length = line.size();
  if (length > 0 && line[length - 1] == '\r') --length;
  if (length > maxScriptLine) return fail("longer than " + std::to_string(maxScriptLine) + " bytes");
  std::vector<std::string> w = splitWords(line);
  if (w.empty() || w[0][0] == '#') return true;
  ScriptStep s{};
  s.line = lineNo;
  const std::string& op = w[0];
  std::size_t args = w.size() - 1;
  if (op == "type") {
    s.kind = ScriptStep::type;
    if (args == 0) return fail("type needs at least one key");
    if (args > 15) return fail("more than 15 keys in one type step");
    for (std::size_t i = 1; i < w.size(); ++i) {
      uint8_t a = 0, c = 0;
      if (!parseKeyName(w[i], a, c)) return fail("unknown key " + quoted(w[i]));
      s.keys.emplace_back(a, c);
    }
  } else if (op == "hold") {
    s.kind = ScriptStep::hold;
    uint8_t a = 0;
    if (args != 1) return fail("hold takes one key");
    if (!parseKeyName(w[1], a, s.code)) return fail("unknown key " + quoted(w[1]));
  } else if (op == "release" || op == "end") {
    s.kind = op == "end" ? ScriptStep::end : ScriptStep::release;
    if (args != 0) return fail(op + " takes nothing");
  } else if (op == "polls" || op == "passes" || op == "frames") {
    s.kind = op == "polls" ? ScriptStep::polls
             : op == "passes" ? ScriptStep::passes : ScriptStep::frames;
    if (args != 1 || !parseCount(w[1], s.count)) return fail(op + " needs a count");
  } else if (op == "dump") {
    s.kind = ScriptStep::dump;
    if (args != 1) return fail("dump takes one name");
    s.name = w[1];
  } else {
    return fail("unknown step " + quoted(op));
  }
  step = std::move(s);
  return true;
}

bool parseScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error) {
  steps.clear();
  std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    std::optional<ScriptStep> step;
    if (!parseScriptLine(line, ++lineNo, step, error)) {
      steps.clear();
      return false;
    }
    if (step) steps.push_back(std::move(*step));
  }
  return true;
}

// ---- Script files as streams.
bool ScriptReader::open(const std::string& path, std::string& error) {
  path_ = path;
  auto fail = [&](int err) {
    error = "cannot read the script \"" + path + "\": " + std::strerror(err);
    return false;
  };
  // Never waits in open (a FIFO with no writer yet): the reads wait in
  // poll, where a stop signal reaches them.
  fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd_.valid()) return fail(errno);
  std::string problem = scriptKindProblem(fd_.get());
  if (!problem.empty()) {
    error = "cannot read the script \"" + path + "\": " + problem;
    return false;
  }
  struct stat st{};
  if (::fstat(fd_.get(), &st) != 0) return fail(errno);
  stream_ = !S_ISREG(st.st_mode);
  if (stream_) return true;
  // A regular file: every line checked before the run, then read again.
  ScriptStep step;
  for (;;) {
    if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) {
      overTime_ = true;
      return false;
    }
    Next n = next(step, error);
    if (n == Next::end) break;
    if (n != Next::step) return false;
  }
  if (::lseek(fd_.get(), 0, SEEK_SET) != 0) return fail(errno);
  start_ = end_ = 0;
  eof_ = false;
  lineNo_ = 0;
  return true;
}

namespace {

// The milliseconds poll may wait until deadline, rounded up; -1: no end.
int pollTimeout(const std::optional<std::chrono::steady_clock::time_point>& deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > 60000 ? 60000 : static_cast<int>(left.count());
}

}  // namespace

bool ScriptReader::fill() {
  if (eof_ || readError_ || stopped_ || overTime_) return false;
  if (start_ > 0) {
    std::memmove(buffer_, buffer_ + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  for (;;) {
    if (stream_) {
      // Input may take its time (a person at a terminal): wait for it or
      // for a stop signal, whichever comes first.
      pollfd p[2] = {{fd_.get(), POLLIN, 0}, {stopSignalFd(), POLLIN, 0}};
      // A stop signal that interrupts the wait has woken its pipe: the wait
      // made again ends at once.
      int ready = retryInterrupted([&] { return ::poll(p, 2, pollTimeout(deadline_)); });
      if (ready < 0) {
        readError_ = errno;
        return false;
      }
      if (stopSignal()) {
        stopped_ = true;
        return false;
      }
      if (ready == 0) {
        // The wait is cut in pieces of a minute at most: only the deadline ends it.
        if (pollTimeout(deadline_) != 0) continue;
        overTime_ = true;
        return false;
      }
    }
    ssize_t n = retryInterrupted([&] { return ::read(fd_.get(), buffer_ + end_, sizeof buffer_ - end_); });
    if (n < 0 && errno == EAGAIN) continue;  // a stream with nothing yet: poll again
    if (n < 0) {
      readError_ = errno;
      return false;
    }
    if (n == 0) {
      eof_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(n);
    return true;
  }
}

ScriptReader::Line ScriptReader::readLine(std::string& line) {
  line.clear();
  for (;;) {
    std::size_t i = start_;
    while (i < end_ && buffer_[i] != '\n') ++i;
    // One byte more than a line holds: room for the CR of a CR LF.
    if (line.size() + (i - start_) > maxScriptLine + 1) return Line::tooLong;
    line.append(buffer_ + start_, i - start_);
    if (i < end_) {
      start_ = i + 1;
      return Line::line;
    }
    start_ = end_;
    if (!fill()) {
      if (stopped_) return Line::stopped;
      if (overTime_) return Line::overTime;
      if (readError_) return Line::failed;
      return line.empty() ? Line::end : Line::line;  // a last line without its end
    }
  }
}

ScriptReader::Next ScriptReader::next(ScriptStep& step, std::string& error) {
  std::string line;
  for (;;) {
    Line got = readLine(line);
    if (got == Line::end) return Next::end;
    if (got == Line::stopped) return Next::stopped;
    if (got == Line::overTime) return Next::overTime;
    ++lineNo_;
    std::string why;
    if (got == Line::failed) {
      why = "cannot read the script: " + std::string(std::strerror(readError_));
    } else if (got == Line::tooLong) {
      why = "script line " + std::to_string(lineNo_) + ": longer than " +
            std::to_string(maxScriptLine) + " bytes";
    } else {
      // A UTF-8 byte-order mark that an editor put before the first line.
      if (lineNo_ == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
      std::optional<ScriptStep> parsed;
      if (parseScriptLine(line, lineNo_, parsed, why)) {
        if (!parsed) continue;
        step = std::move(*parsed);
        return Next::step;
      }
    }
    error = path_ + ": " + why;
    return Next::bad;
  }
}

const std::vector<std::string>& allKeyNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& k : namedKeys) n.emplace_back(k.name);
    for (char c = 33; c < 127; ++c) n.emplace_back(1, c);
    return n;
  }();
  return names;
}

std::string scriptKeyName(uint8_t ascii, uint8_t scan) {
  std::string text = keyText(ascii, scan);
  for (const auto& name : allKeyNames()) {
    uint8_t a = 0, s = 0;
    if (parseKeyName(name, a, s) && keyText(a, s) == text) return name;
  }
  return {};
}
