// Test support: temporary game directories, data files, and headless runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  // base: the folder to make it in.
  explicit TempDir(const std::string& base = "/tmp");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// dir is the current directory while this lives; the old one comes back
// however the scope ends.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::string old_;
};

// Writes a file below dir ('/'-separated relative name), making folders.
void writeFile(const std::string& dir, const std::string& rel, const Bytes& bytes);
void writeFile(const std::string& dir, const std::string& rel, const std::string& text);
Bytes readFile(const std::string& path);  // empty when missing
std::string readText(const std::string& path);
bool fileExists(const std::string& path);

// An image file: 0xFD, segment, offset, length N, then the N data bytes.
Bytes imageFile(const Bytes& data);
// A palette data part of 256 entries of 4 bytes from r, g, b tables.
Bytes paletteData(const std::vector<std::array<uint8_t, 3>>& colours);
// Lines joined with CR LF after each.
std::string crlfLines(const std::vector<std::string>& lines);
// A record file's lines, split at CR LF; a last line without one is marked.
std::vector<std::string> crlfSplit(const std::string& text);
// A player record of 20 lines (name on line 1 from column 5, level, HP, MP,
// colour digits, gamedist, x, y) in the game's fixed columns.
std::vector<std::string> playerRecord(const std::string& name, int level, int hp, int hpMax,
                                      int mp, int mpMax, int panel, int face, int shadow,
                                      int introSeen, int x, int y);
// A shell script sibling program (made executable) with the given body.
void writeProgram(const std::string& dir, const std::string& name, const std::string& body);

// A complete small game: palette, title picture, three empty slots, the
// new-game record at (x, y) with gamedist 0, an all-walkable map of value
// 60 with tiles, an empty link table, and siblings that only log their
// argument to "calls.log" (cinema, fight, villages, stats).
void writeMinimalGame(const std::string& dir, int startX = 10, int startY = 10);

struct RunResult {
  int status = -1;
  std::string trace;   // the whole trace file
  std::string output;  // what went to standard output
};

// Runs rpg --headless in-process on dir with the script text, the build's
// standard programs beside the game's; dumps land in dir. clock: hundredths
// since midnight at frame 0.
RunResult runHeadless(const std::string& dir, const std::string& script,
                      uint32_t clock = 4320000, uint64_t maxFrames = 1000000, int pace = 2);

// The 64000 index bytes and 768 DAC bytes of a NAME.screen dump.
struct ScreenDump {
  Bytes pixels;
  Bytes dac;
  bool ok = false;
};
ScreenDump readScreenDump(const std::string& path);
