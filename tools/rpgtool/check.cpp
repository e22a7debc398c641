/*
 * Checks a game folder and gathers what is wrong as findings: errors, warnings and notes, each
 * tied to the file it concerns. checkGame turns away a folder that is no game, lets a Checker go
 * through the game's files, and then adds the findings on the game's description. Inside the
 * Checker the order matters: the images leave the map cells, the records leave the start
 * positions, and the link check walks the map from both. A file that cannot be had or loaded gives
 * a finding and ends only the checks that need it, so one run reports as much as it can.
 */
#include "tools/rpgtool/check.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>

#include "app/games.h"
#include "hosts/bare_machine.h"
#include "os/files/fileio.h"
#include "pc/machine.h"
#include "os/files/hostfolders.h"
#include "rt/clock.h"
#include "rt/launcher.h"
#include "rt/textfiles.h"
#include "rt/textops.h"
#include "tools/rpgtool/descriptioncheck.h"
#include "tools/rpgtool/game.h"

namespace rpgtool {

namespace {

// The map has 64 rows of 64 cells, and cell (x, y) has the index 64 * y + x: (10, 2) is cell 138.
constexpr int cells = 64 * 64;

// The kit's standard programs, where rpg finds them: in an install (rpgtool
// in PREFIX/BINDIR) PREFIX/LIBEXECDIR/rpg/programs, else the folder programs
// beside rpgtool (a build folder).
std::string standardProgramsFolder() {
  std::string exe = ownProgramPath();
  if (exe.empty()) return {};
  std::filesystem::path dir = std::filesystem::path(exe).parent_path(), prefix = dir;
  std::filesystem::path bin = RPG_INSTALL_BINDIR;
  std::vector<std::filesystem::path> parts(bin.begin(), bin.end());
  bool installed = true;
  // Strips the install's program folder from the end of dir, last component first: with
  // RPG_INSTALL_BINDIR "bin", /usr/bin leaves the prefix /usr. The first component that differs
  // ends the loop with installed false, and the prefix is then not used.
  for (auto p = parts.rbegin(); p != parts.rend() && installed; ++p) {
    installed = prefix.filename() == *p;
    prefix = prefix.parent_path();
  }
  std::string inPrefix = (prefix / RPG_INSTALL_LIBEXECDIR / "rpg/programs").string();
  // A build folder whose path ends in the same names passes the loop too, so the programs folder
  // must also exist before the prefix is believed.
  if (installed && isHostFolder(inPrefix)) return inPrefix;
  return (dir / "programs").string();
}

// An installed game's own programs, installed apart from its data, which
// rpg joins with the data when it plays: for DATA/rpg/games/NAME, the folder
// rpg takes for DATA's game NAME.
std::string installedProgramsFolder(const std::string& dir) {
  std::filesystem::path game = std::filesystem::absolute(dir).lexically_normal();
  // A dir ending in a slash has an empty last component after normalising; without this step the
  // names compared below would be off by one level.
  if (game.filename().empty()) game = game.parent_path();
  std::filesystem::path games = game.parent_path(), rpg = games.parent_path();
  if (games.filename() != "games" || rpg.filename() != "rpg") return {};
  return programsFolder(rpg.parent_path().string(), game.filename().string(), "");
}

// Serves for one run over one folder: run moves the findings out, and the members carry results
// from one check to the next.
class Checker {
 public:
  Checker(const std::string& dir) : dir_(dir) {}

  std::vector<Finding> run() {
    BareMachine m;
    // Must come before the checks: opening the records and looking up the siblings pass a bare
    // name, without dir_.
    useGame(dir_, m);
    checkImages();
    checkRecords();
    checkLinks();
    checkSiblings();
    closeAllFiles();
    // m is local to this call, so it must not stay the current machine after the return.
    setMachine(nullptr);
    return std::move(findings_);
  }

 private:
  void error(const std::string& file, const std::string& text) { findings_.push_back({true, file, text}); }
  void warning(const std::string& file, const std::string& text) { findings_.push_back({false, file, text}); }
  // The fourth member marks the note; the first stays false, so a note does not count as an error.
  void note(const std::string& file, const std::string& text) {
    findings_.push_back({false, file, text, true});
  }

  // The file, or nothing after a finding about why it cannot be had. An
  // image file is read whole (as far as its format goes), any other only
  // its first bytes.
  std::optional<FoundFile> need(const std::string& dosName, bool image, bool missingIsError = true) {
    FoundFile f = image ? findImageFile(dir_, dosName) : findGameFile(dir_, dosName, recordPrefixBytes);
    if (f.status == PathStatus::pathNotFound) {
      std::string folder = dir_ + "/" + slashed(dosName.substr(0, dosName.rfind('\\')));
      // Several files of one absent folder give a single error: insert tells whether the folder is
      // new to the set.
      if (missingFolders_.insert(folder).second) error(folder, "missing folder");
      return std::nullopt;
    }
    if (f.status == PathStatus::missing) {
      if (missingIsError) error(f.shown, "missing");
      else warning(f.shown, "missing: the program makes it empty, and no cell leads anywhere");
      return std::nullopt;
    }
    if (!f.bytes) {
      // The read error is taken to begin with the shown name and two characters more, which the
      // finding carries already. min keeps substr from throwing when the text is shorter than
      // that.
      findings_.push_back({true, f.shown, f.readError.substr(std::min(f.readError.size(), f.shown.size() + 2))});
      return std::nullopt;
    }
    // Only an image is asked about bytes after its data, as other files are read only in their
    // first bytes.
    if (std::string after = image ? bytesAfterData(f) : ""; !after.empty()) warning(f.shown, after);
    return f;
  }

  // The data part of an image file that loads, or nothing after an error.
  std::optional<ImageFile> image(const std::string& dosName, std::size_t block, std::string& shown) {
    auto f = need(dosName, true);
    if (!f) return std::nullopt;
    // Set for the caller, who words its own warnings with it once an image comes back; a load
    // fault is reported here.
    shown = f->shown;
    std::string fault = loadFault(*f->bytes, block);
    if (!fault.empty()) {
      error(f->shown, fault);
      return std::nullopt;
    }
    return parseImageFile(*f->bytes);
  }

  void checkImages() {
    std::string shown;
    if (auto im = image(gameFiles::titlePicture, titleBlockBytes, shown); im && im->data.size() < 64000)
      warning(shown, "the title picture's data part has " + std::to_string(im->data.size()) +
                         " bytes, less than the 64000 of the screen");
    if (auto im = image(gameFiles::paletteFile, paletteBlockBytes, shown)) {
      if (im->data.size() < 1024)
        warning(shown, "a palette of " + std::to_string(im->data.size() / 4) +
                           " entries, fewer than 256: the others are black");
      // An entry takes four bytes, of which the first three are compared: i = 40 is colour 10. One
      // warning is enough, so the loop ends at the first such colour.
      for (std::size_t i = 0; i + 2 < im->data.size(); i += 4)
        if (std::max({im->data[i], im->data[i + 1], im->data[i + 2]}) > 63) {
          warning(shown, "colour " + std::to_string(i / 4) + " has a component above 63");
          break;
        }
    }
    if (auto im = image(gameFiles::tileMap, tileMapBytes, shown)) {
      // Cells the file lacks stay 0, which the later checks count as not enterable, like any value
      // up to 30.
      map_.assign(cells, 0);
      if (im->data.size() < 2 * cells)
        warning(shown, "holds " + std::to_string(im->data.size() / 2) + " cells, fewer than 4096");
      int outside = 0;
      for (int i = 0; i < cells && 2 * i + 1 < int(im->data.size()); ++i) {
        // Low byte first, and signed: the bytes F6 FF give -10.
        int16_t v = static_cast<int16_t>(im->data[2 * i] | (im->data[2 * i + 1] << 8));
        map_[i] = v;
        // Eight cells are named and the rest only counted: with 11 outside, the line after the
        // loop says 3 more.
        if ((v < 0 || v > 63) && ++outside <= 8)
          warning(shown, "cell (" + std::to_string(i % 64) + ", " + std::to_string(i / 64) + ") holds " +
                             std::to_string(v) + ", outside 0..63" +
                             (v > 63 ? ": no tile slot has its picture" : ""));
      }
      if (outside > 8) warning(shown, std::to_string(outside - 8) + " more cells outside 0..63");
      haveMap_ = true;
    }
    if (auto im = image(gameFiles::tileSheet, tileSheetBytes, shown); im && im->data.size() < tileSheetBytes)
      warning(shown, "holds " + std::to_string(im->data.size()) +
                         " bytes, less than the " + std::to_string(tileSheetBytes) + " of 64 tile slots");
  }

  // The lines the program reads of a record file, or nothing after an error.
  std::optional<std::vector<std::string>> recordLines(const std::string& dosName, FoundFile& f) {
    auto found = need(dosName, false);
    if (!found) return std::nullopt;
    f = *found;
    std::vector<std::string> lines;
    // A ProgramExit, as from a read past the last line, ends the reading but keeps the lines got
    // so far. A short file thus shows as a short vector, which the caller judges by its size.
    // closeFile is skipped on that path, hence closeAllFiles.
    try {
      FileHandle h = openForReading(dosName);
      for (int i = 0; i < gameFiles::recordLines; ++i) lines.push_back(readLine(h));
      closeFile(h);
    } catch (const ProgramExit&) {
      closeAllFiles();
    }
    return lines;
  }

  // Callers pass only records with all their lines, since at() indexes l without a check of its
  // own; its line numbers count from 1.
  void startPosition(const FoundFile& f, const std::vector<std::string>& l) {
    auto at = [&](int line) {
      try {
        return static_cast<int>(toInteger(parseNumber(substring(l[line - 1], 10, 2))));
      } catch (const ProgramExit&) {
        // Text that does not parse as a number counts as coordinate 0.
        return 0;
      }
    };
    int x = at(19), y = at(20);
    // Appended piece by piece: gcc 12 warns falsely (restrict) on "(" + string at -O3.
    std::string where = "(";
    where.append(std::to_string(x)).append(", ").append(std::to_string(y)).append(")");
    if (x < 0 || x > 63 || y < 0 || y > 63) {
      warning(f.shown, "the start position " + where + " lies outside 0..63");
      return;
    }
    // Kept even when the cell below proves not enterable: the walk in checkLinks begins there all
    // the same.
    starts_.push_back({x, y});
    if (haveMap_ && map_[64 * y + x] <= 30)
      warning(f.shown, "the start position " + where + " is on a cell the player may not enter (value " +
                           std::to_string(map_[64 * y + x]) + ")");
  }

  void checkRecords() {
    FoundFile f;
    if (auto l = recordLines(gameFiles::newGameRecord, f)) {
      if (l->size() < std::size_t{gameFiles::recordLines})
        error(f.shown, "the new-game record has " + std::to_string(l->size()) +
                           " lines; the game start reads " + std::to_string(gameFiles::recordLines));
      else
        startPosition(f, *l);
    }
    for (int slot = 1; slot <= gameFiles::slots; ++slot) {
      auto l = recordLines(gameFiles::slotFile(slot), f);
      if (!l) continue;
      // The cases go by how soon reading falls short: no first line, then fewer than the slot
      // screen's 17, then fewer than the game start needs. Testing for an empty vector first is
      // also what makes (*l)[0] valid.
      if (l->empty()) {
        error(f.shown, "an empty file: the slot screen reads its first line");
      } else if ((*l)[0] == "Empty") {
        continue;
      } else if (l->size() < 17) {
        error(f.shown, "a used slot of " + std::to_string(l->size()) +
                           " lines; the slot screen reads 17");
      } else if (l->size() < std::size_t{gameFiles::recordLines}) {
        error(f.shown, "a used slot of " + std::to_string(l->size()) +
                           " lines; the game start reads " + std::to_string(gameFiles::recordLines) + " of its copy");
      } else {
        startPosition(f, *l);
      }
    }
  }

  void checkLinks() {
    auto f = need(gameFiles::linkTable, true, false);
    if (!f) return;
    const Bytes& b = *f->bytes;
    std::size_t wanted = imageHeaderBytes + linkRecordBytes * cells;
    // The size is compared with the header first because the subtraction is unsigned and would
    // wrap for a shorter file.
    if (b.size() < wanted)
      warning(f->shown, "holds " + std::to_string(b.size() < imageHeaderBytes ? 0 : (b.size() - imageHeaderBytes) / linkRecordBytes) +
                            " of the 4096 records; the others read as no link");
    // Without a map or a start position nothing can be said about reach, and every link would
    // otherwise be reported.
    if (!haveMap_ || starts_.empty()) return;
    // Every cell the player can walk to from a start position.
    std::vector<bool> reached(cells, false);
    std::deque<int> queue;
    for (auto [x, y] : starts_)
      if (!reached[64 * y + x]) {
        reached[64 * y + x] = true;
        queue.push_back(64 * y + x);
      }
    // A breadth-first walk. Cells are marked when queued, not when taken out, so each enters the
    // queue at most once and the loop ends.
    while (!queue.empty()) {
      int c = queue.front();
      queue.pop_front();
      int x = c % 64, y = c / 64;
      // The map wraps at its edges. Adding 63 steps back by one without a negative remainder: from
      // x = 0, (0 + 63) % 64 is 63.
      const int next[4] = {64 * y + (x + 1) % 64, 64 * y + (x + 63) % 64, 64 * ((y + 63) % 64) + x,
                           64 * ((y + 1) % 64) + x};
      for (int n : next)
        if (!reached[n] && map_[n] > 30) {
          reached[n] = true;
          queue.push_back(n);
        }
    }
    for (int c = 0; c < cells; ++c) {
      std::size_t at = imageHeaderBytes + linkRecordBytes * static_cast<std::size_t>(c);
      // A record whose first byte is a blank or lower holds no link, and a record beyond the end
      // of the file reads the same way.
      if (at >= b.size() || b[at] <= 32 || reached[c]) continue;
      std::string record(b.begin() + static_cast<std::ptrdiff_t>(at),
                         b.begin() + static_cast<std::ptrdiff_t>(std::min(at + linkRecordBytes, b.size())));
      // The first byte is above 32, so trimming the trailing blanks leaves at least one character.
      record.erase(record.find_last_not_of(' ') + 1);
      warning(f->shown, "the link \"" + record + "\" at (" + std::to_string(c % 64) + ", " +
                            std::to_string(c / 64) + ") is on a cell the player cannot reach" +
                            (map_[c] <= 30 ? " (value " + std::to_string(map_[c]) + ", not enterable)" : ""));
    }
  }

  void checkSiblings() {
    const struct {
      const char* name;
      bool needed;  // without it the hand-off file is not answered
    } siblings[] = {{"cinema", false}, {"fight", true}, {"villages", true}, {"stats", true}};
    for (const auto& s : siblings) {
      // Found as the launcher finds it: the exact name first, else one of
      // another letter case.
      ResolvedPath r = resolveGameFile(s.name);
      bool found = r.status == PathStatus::found;
      std::string shown = found ? asGiven(dir_, r.hostPath) : dir_ + "/" + s.name;
      std::string fault;
      if (!found) fault = "the sibling program is missing";
      else if (!isHostProgram(r.hostPath)) fault = "the sibling program is not an executable file";
      if (fault.empty()) continue;
      // The game's own, installed apart from its data.
      if (!programIn(installedProgramsFolder(dir_), s.name).empty()) continue;
      // As the command search path goes on: the kit's program of that name.
      std::string standard = programIn(standardProgramsFolder(), s.name);
      if (!standard.empty())
        note(shown, (found ? "not an executable file" : std::string("not in the game")) +
                        ": the standard program " + standard + " runs");
      else if (s.needed) error(shown, fault + ": the game reads its answer in temp.loc");
      else warning(shown, fault + ": the intro scenes show nothing");
    }
  }

  std::string dir_;
  std::vector<Finding> findings_;
  std::set<std::string> missingFolders_;
  // Row by row; empty until the map image has loaded, so haveMap_ must be asked before indexing.
  std::vector<int16_t> map_;
  bool haveMap_ = false;
  // Positions within 0..63 from the new-game record and the used slots; the same one may occur
  // twice.
  std::vector<std::pair<int, int>> starts_;
};

}  // namespace

std::vector<Finding> checkGame(const std::string& dir) {
  if (std::string why = notAGameFolder(dir); !why.empty()) return {{true, dir, "not a game directory: " + why}};
  std::vector<Finding> out = Checker(dir).run();
  // The description, when the game has one: its faults, then (when it reads
  // without error) what the game's files say against it.
  if (hasDescriptionFiles(dir)) {
    Description d;
    std::vector<::Finding> found;
    if (readDescription(dir, d, found)) checkDescription(dir, d, found);
    // The description's findings are of another type, whose flag says warning where this one's
    // says error, so it is inverted. They are added even when reading failed, since they then hold
    // the reason.
    for (const ::Finding& f : found) out.push_back({!f.warning, dir + "/" + describeWhere(f.where), f.what});
  }
  return out;
}

}  // namespace rpgtool
