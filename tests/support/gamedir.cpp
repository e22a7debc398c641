/*
 * Creates temporary game directories, fills them with files in the game's formats, and runs the
 * whole program in them on a headless machine. writeMinimalGame builds a complete small game from
 * the format helpers such as imageFile and playerRecord. runHeadless plays a script in such a
 * directory and returns status, output and trace, while readScreenDump and crlfSplit take apart
 * what a run left behind. TempDir and InDirectory undo their effect in their destructors, so a
 * test that stops early leaves no changed working directory.
 */
#include "tests/support/gamedir.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "flow/program.h"
#include "os/files/gamefiles.h"
#include "hosts/headless/headless.h"

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& base) {
  // mkdtemp needs the six X at the end and overwrites them in place, so afterwards tmpl holds the
  // real name.
  std::string tmpl = base + "/rpgtest.XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed in " + base);
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure here instead of throwing out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void writeFile(const std::string& dir, const std::string& rel, const Bytes& bytes) {
  // rel may contain folders; missing ones are created, and an existing file is replaced.
  fs::path p = fs::path(dir) / rel;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::string& dir, const std::string& rel, const std::string& text) {
  writeFile(dir, rel, Bytes(text.begin(), text.end()));
}

// A missing file reads as empty, so a test that must tell the two apart needs fileExists.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
  Bytes b = readFile(path);
  return std::string(b.begin(), b.end());
}

bool fileExists(const std::string& path) { return fs::exists(path); }

Bytes imageFile(const Bytes& data) {
  // The last two header bytes hold the data size, low byte first: 64000 is 0xFA00 and gives 00 FA.
  // Sizes above 65535 keep only their low 16 bits.
  Bytes out = {0xFD, 0x00, 0xA0, 0x00, 0x00, static_cast<uint8_t>(data.size() & 0xFF),
               static_cast<uint8_t>((data.size() >> 8) & 0xFF)};
  out.reserve(7 + data.size());
  for (uint8_t b : data) out.push_back(b);
  return out;
}

Bytes paletteData(const std::vector<std::array<uint8_t, 3>>& colours) {
  Bytes out;
  for (const auto& c : colours) {
    out.push_back(c[0]);
    out.push_back(c[1]);
    out.push_back(c[2]);
    // Each entry takes 4 bytes in the file; paletteOf steps over this fourth one.
    out.push_back(0);
  }
  return out;
}

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// Gives the 20 lines of a player file in their fixed order. Values sit at fixed columns, so the
// blanks before a name count, and %-2d pads on the right: level 7 becomes "7 " in columns 11-12.
std::vector<std::string> playerRecord(const std::string& name, int level, int hp, int hpMax,
                                      int mp, int mpMax, int panel, int face, int shadow,
                                      int introSeen, int x, int y) {
  char buf[64];
  std::vector<std::string> l;
  // The name can have any length, so it does not go through buf.
  l.push_back("nam " + name);                                  // name from column 5
  std::snprintf(buf, sizeof buf, "  level = %-2d", level);    // columns 11-12
  l.push_back(buf);
  std::snprintf(buf, sizeof buf, "  hp = %-4d", hp);          // columns 8-11
  l.push_back(buf);
  std::snprintf(buf, sizeof buf, "  maxhp = %-4d", hpMax);    // columns 11-14
  l.push_back(buf);
  std::snprintf(buf, sizeof buf, "  mp = %-3d", mp);          // columns 8-10
  l.push_back(buf);
  std::snprintf(buf, sizeof buf, "  maxmp = %-3d", mpMax);    // columns 11-13
  l.push_back(buf);
  // Six lines come before these, so i is also the line number in the record.
  for (int i = 7; i <= 14; ++i) l.push_back("  stat" + std::to_string(i) + " = 1");
  std::snprintf(buf, sizeof buf, " pan = %d", panel);          // column 8
  l.push_back(buf);
  std::snprintf(buf, sizeof buf, "  face = %d", face);         // column 10
  l.push_back(buf);
  std::snprintf(buf, sizeof buf, "  shadow = %d", shadow);     // column 12
  l.push_back(buf);
  std::snprintf(buf, sizeof buf, "  gamedist = %d", introSeen);  // column 14
  l.push_back(buf);
  std::snprintf(buf, sizeof buf, "  mapx = %-2d", x);          // columns 10-11
  l.push_back(buf);
  std::snprintf(buf, sizeof buf, "  mapy = %-2d", y);          // columns 10-11
  l.push_back(buf);
  return l;
}

void writeProgram(const std::string& dir, const std::string& name, const std::string& body) {
  writeFile(dir, name, "#!/bin/sh\n" + body + "\n");
  // writeFile sets no execute permission, and the launcher refuses a file without it. The result
  // is mode 0755.
  fs::permissions(fs::path(dir) / name, fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
}

void writeMinimalGame(const std::string& dir, int startX, int startY) {
  // Palette: colour i = (i & 63, (i >> 2) & 63, 63 - (i & 63)).
  std::vector<std::array<uint8_t, 3>> pal(256);
  // Components stay within 0 to 63, and no two colours are equal: 6 gives (6, 1, 57) and 70 gives
  // (6, 17, 57).
  for (int i = 0; i < 256; ++i)
    pal[i] = {static_cast<uint8_t>(i & 63), static_cast<uint8_t>((i >> 2) & 63),
              static_cast<uint8_t>(63 - (i & 63))};
  writeFile(dir, "palettes/rpg.pal", imageFile(paletteData(pal)));
  // Title picture: diagonal stripes.
  Bytes pic(64000);
  // Neighbouring pixels differ, so a picture shifted by one pixel shows up in a comparison. Pixel
  // (300, 10) is 310 & 0xFF = 54.
  for (int i = 0; i < 64000; ++i) pic[i] = static_cast<uint8_t>((i % 320 + i / 320) & 0xFF);
  writeFile(dir, "graphics/kv.pic", imageFile(pic));
  for (int s = 1; s <= 3; ++s) writeFile(dir, "saves/" + std::to_string(s) + ".sav", "Empty\r\n");
  writeFile(dir, "saves/start.nfo",
            crlfLines(playerRecord("Hero", 1, 20, 20, 5, 5, 0, 0, 0, 0, startX, startY)));
  // Map: every cell 60 (walkable, no battles).
  Bytes map(8192);
  // Each of the 4096 cells is two bytes, low byte first.
  for (int i = 0; i < 4096; ++i) {
    map[2 * i] = 60;
    map[2 * i + 1] = 0;
  }
  writeFile(dir, "map/rpg.map", imageFile(map));
  // Tiles: 64 slots of 16 x 16, tile n filled with colour 64 + n, a
  // transparent diagonal in each.
  Bytes sheet(64 * 264);
  // A slot is 4 header bytes, 256 pixels and 4 bytes left at 0, in all 264. The fill colours run
  // from 64 to 127, so the 0 on the diagonal stands out: tile 5 is 69 except where row and column
  // are equal.
  for (int n = 0; n < 64; ++n) {
    uint8_t* s = sheet.data() + n * 264;
    s[0] = 128;
    s[1] = 0;
    s[2] = 16;
    s[3] = 0;
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) s[4 + r * 16 + c] = (r == c) ? 0 : static_cast<uint8_t>(64 + n);
  }
  writeFile(dir, "map/rpg.pmp", imageFile(sheet));
  // 4096 records of 12 blanks. The header is copied over the first 7 bytes and carries size 0,
  // although 49152 bytes follow.
  Bytes lnk(7 + 4096 * 12, ' ');
  Bytes head = imageFile({});
  std::copy(head.begin(), head.end(), lnk.begin());
  writeFile(dir, "map/rpg.lnk", lnk);
  // Each program appends its name and first argument to calls.log in the folder it runs in, so the
  // log keeps the order of the calls.
  for (const char* prog : {"cinema", "fight", "villages", "stats"})
    writeProgram(dir, prog, std::string("echo \"") + prog + " $1\" >> calls.log");
}

// old_ is set before the body changes the folder, which the destructor relies on.
InDirectory::InDirectory(const std::string& dir) : old_(fs::current_path().string()) {
  fs::current_path(dir);
}

InDirectory::~InDirectory() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

RunResult runHeadless(const std::string& dir, const std::string& script, uint32_t clock,
                      uint64_t maxFrames, int pace) {
  RunResult r;
  std::vector<ScriptStep> steps;
  std::string error;
  // A bad script marks the test as failed but does not stop it; the caller gets a default result.
  if (!parseScript(script, steps, error)) {
    ADD_FAILURE() << "bad script: " << error;
    return r;
  }
  // dir has to be absolute, because this path is opened only after the working directory has
  // changed.
  std::string tracePath = dir + "/.trace";
  // Dumps land in the game directory.
  InDirectory cwd(dir);
  {
    // The inner block destroys the machine before the trace file is read below.
    HeadlessMachine m(std::move(steps), clock, maxFrames);
    m.openTrace(tracePath);
    setGameDirectory(dir);
    testing::internal::CaptureStdout();
    r.status = runProgramOn(m, pace, RPG_STANDARD_PROGRAMS);
    r.output = testing::internal::GetCapturedStdout();
  }
  r.trace = readText(tracePath);
  return r;
}

ScreenDump readScreenDump(const std::string& path) {
  ScreenDump d;
  Bytes b = readFile(path);
  // Only a file of exactly 64768 bytes, pixels and then palette, is taken as a dump; otherwise ok
  // is not set.
  if (b.size() != 64000 + 768) return d;
  d.pixels.assign(b.begin(), b.begin() + 64000);
  d.dac.assign(b.begin() + 64000, b.end());
  d.ok = true;
  return d;
}

std::vector<std::string> crlfSplit(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      // An unfinished last line is marked, so a comparison notices the missing line end: "a\r\nb"
      // gives "a" and "(no CR LF) b". Text that ends in CR LF adds no empty line.
      lines.push_back("(no CR LF) " + text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}
