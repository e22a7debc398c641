/*
 * Holds a parsed description against the files it names and adds a finding for each mismatch.
 * checkDescription first sets up a machine on the game directory, because the file lookups go
 * through that shared machine, then runs one checker and takes the machine away again. Within the
 * checker the map and link table are read first, since the exit and link checks use them. Each
 * later group of checks is skipped when the game brings a program of its own for that part.
 */
#include "tools/rpgtool/descriptioncheck.h"

#include <algorithm>
#include <map>
#include <optional>

#include "hosts/bare_machine.h"
#include "pc/machine.h"
#include "tools/rpgtool/game.h"
#include "tools/rpgtool/imagefile.h"

namespace rpgtool {

namespace {

constexpr int cells = 64 * 64;
// The foes' strip: frames of 64 x 96 side by side, 320 wide.
constexpr int stripWidth = 320, frameWidth = 64, frameHeight = 96;
// The scenes the game asks for: cinema 1 to 7.
constexpr int scenesAsked = 7;

std::string cellText(int x, int y) {
  std::string s = "(";
  s.append(std::to_string(x)).append(", ").append(std::to_string(y)).append(")");
  return s;
}

// Keeps references to the description and the findings, so both must outlive the checker. The
// leading :: picks the global Finding, whose last field marks a warning, not the rpgtool::Finding
// of check.h, which starts with an error flag.
class DescriptionChecker {
 public:
  DescriptionChecker(const std::string& dir, const Description& d, std::vector<::Finding>& findings)
      : dir_(dir), d_(d), findings_(findings) {}

  void run() {
    readMap();
    if (!ownProgram("fight")) checkBattles();
    if (!ownProgram("villages")) checkVillages();
    if (!ownProgram("stats")) picture(d_.status.picture, d_.status.pictureWhere);
    if (!ownProgram("cinema")) checkScenes();
  }

 private:
  void error(const Where& w, const std::string& what) { findings_.push_back({w, what, false}); }
  void warning(const Where& w, const std::string& what) { findings_.push_back({w, what, true}); }

  // Looks in the directory useGame set, not in dir_, so the machine must be in place before run().
  static bool ownProgram(const char* name) { return resolveGameFile(name).status == PathStatus::found; }

  // A picture the description names: its data part, or nothing after an
  // error said where it is named.
  std::optional<ImageFile> picture(const std::string& dosName, const Where& w) {
    FoundFile f = findImageFile(dir_, dosName);
    if (f.status != PathStatus::found) {
      error(w, "the picture \"" + dosName + "\" is missing (" + f.shown + ")");
      return std::nullopt;
    }
    if (!f.bytes) {
      error(w, f.readError);
      return std::nullopt;
    }
    // Reached with bytes in hand but too few for a header, so loadFault answers with its header
    // sentence and the block size plays no part.
    if (!isImageFile(*f.bytes)) {
      error(w, "\"" + dosName + "\" is not a picture: " + loadFault(*f.bytes, largestImageFile));
      return std::nullopt;
    }
    return parseImageFile(*f.bytes);
  }

  void readMap() {
    FoundFile m = findImageFile(dir_, gameFiles::tileMap);
    // A map that cannot be read adds no finding here; map_ stays empty and exitCell leaves out the
    // cell value test.
    if (m.bytes && isImageFile(*m.bytes)) {
      ImageFile im = parseImageFile(*m.bytes);
      map_.assign(cells, 0);
      // Cells are signed 16-bit, low byte first: 40 0 gives 40, and 255 255 gives -1. Cells past
      // the end of a short data part stay 0, which exitCell counts as not enterable.
      for (int i = 0; i < cells && 2 * i + 1 < static_cast<int>(im.data.size()); ++i)
        map_[i] = static_cast<int16_t>(im.data[2 * i] | (im.data[2 * i + 1] << 8));
    }
    FoundFile l = findImageFile(dir_, gameFiles::linkTable);
    if (!l.bytes) return;
    const Bytes& b = *l.bytes;
    links_.assign(cells, "");
    for (int c = 0; c < cells; ++c) {
      std::size_t at = imageHeaderBytes + linkRecordBytes * static_cast<std::size_t>(c);
      // A record whose first byte is a space or lower, or that starts past the end of the file, is
      // no link. A key that passes therefore has at least one character left after its padding is
      // cut.
      if (at >= b.size() || b[at] <= 32) continue;
      std::string key(b.begin() + static_cast<std::ptrdiff_t>(at),
                      b.begin() + static_cast<std::ptrdiff_t>(std::min(at + 8, b.size())));
      key.erase(key.find_last_not_of(' ') + 1);
      links_[c] = key;
    }
  }

  void checkBattles() {
    const Battles& b = d_.battles;
    // Each strip read, and judged, once: where the first foe on it names it.
    std::map<std::string, std::optional<ImageFile>> strips;
    for (const Foe& f : b.foes) {
      const std::string& name = f.strip.empty() ? b.strip : f.strip;
      const Where& w = f.strip.empty() ? b.stripWhere : f.stripWhere;
      // Frame 4 ends at 4 * 64 + 64 = 320 and fits; frame 5 would end at 384. This is tested for
      // each foe, before the strip's own check is skipped as done.
      if (f.frame * frameWidth + frameWidth > stripWidth)
        error(f.frameWhere, "frame " + std::to_string(f.frame) + " lies outside the 320-wide strip (frames 0 to " +
                      std::to_string(stripWidth / frameWidth - 1) + ")");
      // A strip that failed is kept as an empty entry, so further foes on it do not repeat its
      // error.
      if (strips.count(name)) continue;
      std::optional<ImageFile>& strip = strips[name] = picture(name, w);
      // 320 * 96 = 30720 bytes are needed. With 30400 the message says 95 rows; a part row is
      // rounded away.
      if (strip && strip->data.size() < static_cast<std::size_t>(stripWidth) * frameHeight)
        error(w, "the strip \"" + name + "\" has " + std::to_string(strip->data.size() / stripWidth) +
                     " rows, fewer than the 96 of a foe");
    }
    for (const Terrain& t : b.terrains) picture(t.picture, t.pictureWhere);
  }

  // An exit: a cell the player may enter and that leads nowhere itself.
  void exitCell(const Cell& e, const Where& w) {
    // Cells are indexed 64 * y + x, so x and y must be 0 to 63 here. An exit gets at most one
    // finding: the link is looked at when the value test passes or there is no map.
    if (!map_.empty() && map_[64 * e.y + e.x] <= 30)
      error(w, "the exit " + cellText(e.x, e.y) + " is on a cell the player may not enter (value " +
                   std::to_string(map_[64 * e.y + e.x]) + ")");
    else if (!links_.empty() && !links_[64 * e.y + e.x].empty())
      error(w, "the exit " + cellText(e.x, e.y) + " is on the link \"" + links_[64 * e.y + e.x] +
                   "\": leaving would enter it again");
  }

  void checkVillages() {
    for (const Village& v : d_.villages) {
      picture(v.picture, v.pictureWhere);
      exitCell(v.exit, v.exitWhere);
    }
    for (const Boss& b : d_.bosses) {
      // A backdrop that is no described terrain is taken as a file name: "cave" gives
      // battles\cave.pic.
      const Terrain* t = d_.terrain(b.backdrop);
      picture(t ? t->picture : "battles\\" + b.backdrop + ".pic", b.backdropWhere);
      exitCell(b.exit, b.exitWhere);
    }
    std::vector<std::string> said;
    for (int c = 0; c < static_cast<int>(links_.size()); ++c) {
      const std::string& key = links_[c];
      if (key.empty() || d_.village(key) || d_.boss(key)) continue;
      // A key on several cells is reported once, at its first cell in row order: cell 130 is shown
      // as (2, 2).
      if (std::find(said.begin(), said.end(), key) != said.end()) continue;
      said.push_back(key);
      error({"villages.toml", 0, "village." + key},
            "missing: the link \"" + key + "\" at " + cellText(c % 64, c / 64) + " of " + gameFiles::linkTable +
                " has no village or boss");
    }
  }

  void checkScenes() {
    for (const Scene& s : d_.scenes) picture(s.picture, s.pictureWhere);
    if (static_cast<int>(d_.scenes.size()) < scenesAsked)
      warning({"scenes.toml", 0, "scene"}, std::to_string(d_.scenes.size()) + " scene" +
                                               (d_.scenes.size() == 1 ? "" : "s") +
                                               ": the intro asks for 7, and those past the last show nothing");
  }

  std::string dir_;
  const Description& d_;
  std::vector<::Finding>& findings_;
  std::vector<int16_t> map_;        // empty when the map cannot be read
  std::vector<std::string> links_;  // each cell's record key, "" for none
};

}  // namespace

void checkDescription(const std::string& gameDir, const Description& d, std::vector<::Finding>& findings) {
  BareMachine m;
  useGame(gameDir, m);
  DescriptionChecker(gameDir, d, findings).run();
  // The machine is a local, so the shared pointer to it has to be cleared before it goes out of
  // scope.
  setMachine(nullptr);
}

}  // namespace rpgtool
