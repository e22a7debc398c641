/*
 * Finds the installed games and settles which game a run plays and in which folder. dataFolders
 * turns the environment and the program's own location into an ordered list, installedGames looks
 * for games below each of those folders, and chooseGame picks one by name, by folder, from the
 * current folder or as the demo. An uninstalled game in a writable folder is played in place; an
 * installed or read-only one gets a mirror below dataHome, which refreshUserGame prepares. The
 * paths of the window module and the standard programs come from the same install prefix. Nothing
 * is cached: each call reads the environment and the disk again.
 */
#include "app/games.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "hosts/window/window_module.h"
#include "os/files/fileio.h"
#include "os/files/hostfolders.h"
#include "os/files/usergame.h"
#include "os/stopsignals.h"
#include "os/quoted.h"
#include "programs/description.h"
#include "rt/gamefilenames.h"
#include "rt/recordlines.h"

// std::filesystem here for the names of paths only: the disk is read through
// os/files.
namespace fs = std::filesystem;

namespace {

// A folder named by an environment variable; the XDG rule: a relative one
// is to be ignored.
std::string absoluteFolder(const char* value) {
  // Null, empty and relative values all give an empty string. Normalising keeps a final slash
  // ("/a/../b/" becomes "/b/"), so callers strip it themselves.
  return value && value[0] == '/' ? fs::path(value).lexically_normal().string() : std::string();
}

// Folders are compared as plain strings in dataFolders and programsFolder, so "/usr/share/" must
// become "/usr/share". The size test keeps the root "/" from becoming empty.
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Empty when neither variable gives an absolute folder. dataFolders then just skips it, while
// chooseGame fails if it needs a mirror.
std::string dataHome() {
  std::string xdg = absoluteFolder(std::getenv("XDG_DATA_HOME"));
  if (!xdg.empty()) return withoutTrailingSlash(xdg);
  std::string home = absoluteFolder(std::getenv("HOME"));
  return home.empty() ? std::string() : withoutTrailingSlash(home) + "/.local/share";
}

// Why dataHome found no folder, as the environment has it.
std::string environmentOfHomes() {
  // Right only after dataHome came back empty: the last case takes a value that is set and not
  // empty to be relative, without testing it.
  auto said = [](const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::string(name) + " is not set";
    if (v[0] == '\0') return std::string(name) + " is empty";
    return std::string(name) + " is " + quoted(v) + ", not an absolute folder";
  };
  return said("XDG_DATA_HOME") + ", " + said("HOME");
}

// This program's install prefix, when it lies in one: the folder above its
// own install folder.
std::string ownPrefix() {
  std::string exe = ownProgramPath();
  if (exe.empty()) return {};
  fs::path dir = fs::path(exe).parent_path();
  fs::path installed = RPG_INSTALL_GAMESDIR;
  // Matches the install folder against the end of the program's folder, last part first, going up
  // one level per match. Were the install folder "games", /usr/games/rpg would give "/usr"; a
  // mismatch means the program does not lie in an install, and the result is empty.
  std::vector<fs::path> parts(installed.begin(), installed.end());
  for (auto p = parts.rbegin(); p != parts.rend(); ++p) {
    if (dir.filename() != *p) return {};
    dir = dir.parent_path();
  }
  return dir.string();
}

// ASCII letters only and independent of the locale; the bytes of a UTF-8 name pass unchanged.
char folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string foldedName(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = folded(c);
  return out;
}

}  // namespace

std::string programsFolder(const std::string& data, const std::string& name,
                           const std::string& prefix) {
  std::string libexec;
  // This program's own prefix is tested first because its configured libexec folder need not be
  // named "libexec". For any other data folder the layout is inferred from the name: /usr/share
  // leads to /usr/libexec.
  if (!prefix.empty() && data == withoutTrailingSlash(prefix + "/" + RPG_INSTALL_DATADIR))
    libexec = prefix + "/" + RPG_INSTALL_LIBEXECDIR;
  else if (fs::path(data).filename() == "share")
    libexec = fs::path(data).parent_path().string() + "/libexec";
  else
    return {};
  std::string dir = libexec + "/rpg/games/" + name;
  return isHostFolder(dir) ? dir : std::string();
}

std::vector<std::string> dataFolders() {
  std::vector<std::string> folders;
  // Keeps the first of equal folders, so a repeated one holds its earliest, strongest place. It
  // also drops the empty strings that relative entries turn into.
  auto add = [&](const std::string& folder) {
    if (folder.empty()) return;
    for (const auto& f : folders)
      if (f == folder) return;
    folders.push_back(folder);
  };
  add(dataHome());
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && dirs[0] ? dirs : "/usr/local/share:/usr/share";
  std::size_t start = 0;
  // With "/a:/b" (size 5) colon is 2, then 5, and start becomes 6, which ends the loop. An empty
  // field after a final colon is still visited, and add drops it.
  while (start <= list.size()) {
    std::size_t colon = list.find(':', start);
    if (colon == std::string::npos) colon = list.size();
    add(withoutTrailingSlash(absoluteFolder(list.substr(start, colon - start).c_str())));
    start = colon + 1;
  }
  std::string prefix = ownPrefix();
  if (!prefix.empty()) add(withoutTrailingSlash(prefix + "/" + RPG_INSTALL_DATADIR));
  return folders;
}

std::vector<InstalledGame> installedGames() {
  std::vector<InstalledGame> games;
  // Shared by all the folders, unlike names below: it makes an earlier folder's game hide a later
  // one of the same name. The result is ordered by folder first, then by name.
  std::set<std::string> seen;
  const std::string prefix = ownPrefix();
  for (const auto& data : dataFolders()) {
    const std::string folder = data + "/rpg/games";
    std::set<std::string> names;  // in order, within a folder
    for (const auto& name : listHostFolder(folder))
      if (isHostFolder(folder + "/" + name)) names.insert(name);
    for (const auto& name : names) {
      if (!seen.insert(name).second) continue;
      games.push_back({name, data + "/rpg/games/" + name, programsFolder(data, name, prefix)});
    }
  }
  return games;
}

// One matching folder is enough. Names match in any case ("GRAPHICS" counts), but the disk is
// asked with the entry's own spelling.
bool holdsGame(const std::string& dir) {
  for (const auto& entry : listHostFolder(dir)) {
    std::string name = foldedName(entry);
    if ((name == "graphics" || name == "palettes" || name == "map" || name == "saves") &&
        isHostFolder(dir + "/" + entry))
      return true;
  }
  return false;
}

namespace {

// The largest file the player's folder copies: above every record file the
// game reads (its lines at their longest), with room to spare.
constexpr std::uint64_t largestSave = 1 << 20;
static_assert(gameFiles::recordLines * (longestRecordText + 2) < largestSave);

}  // namespace

bool chooseGame(const std::string& gameDir, const std::string& gameName, GameChoice& choice,
                std::string& error,
                std::optional<std::chrono::steady_clock::time_point> deadline) {
  choice = {};
  // Set first, so that each early return below already carries the status of a bad choice; only
  // success and a stopped refresh change it.
  choice.status = 2;
  const std::vector<InstalledGame> games = installedGames();
  const InstalledGame* installed = nullptr;
  if (!gameName.empty()) {
    for (const auto& g : games)
      if (g.name == gameName) installed = &g;
    if (!installed) {
      error = "there is no installed game \"" + gameName + "\"; rpg --list-games lists them";
      return false;
    }
  } else if (!gameDir.empty()) {
    if (!isHostFolder(gameDir)) {
      error = "the game directory \"" + gameDir + "\" " +
              (hostPathExists(gameDir) ? "is not a folder" : "does not exist");
      return false;
    }
    choice.original = canonicalHostPath(gameDir);
    // An installed game named by its folder is still the installed game.
    for (const auto& g : games)
      if (canonicalHostPath(g.dir) == choice.original) installed = &g;
  } else {
    // When the current folder holds no game and no demo is installed, installed stays null and the
    // current folder is still the choice.
    choice.original = currentFolder();
    if (!holdsGame(choice.original)) {
      for (const auto& g : games)
        if (g.name == "demo") installed = &g;
    }
  }

  std::vector<std::string> sources;
  std::string origin;
  if (installed) {
    choice.name = installed->name;
    choice.original = installed->dir;
    sources.push_back(installed->dir);
    if (!installed->programs.empty()) sources.push_back(installed->programs);
    origin = "installed " + installed->name;
  } else {
    choice.name = fs::path(choice.original).filename().string();
    // The root folder "/" has no last part, and the mirror's path needs one.
    if (choice.name.empty()) choice.name = "game";
    sources.push_back(choice.original);
    // The full path, so that two folders with the same last part, which share a mirror base name,
    // still have different origins.
    origin = choice.original;
  }
  // A folder that holds no game is played where it is, and the game's own
  // error then says so; it is never mirrored (it may be "/").
  if (!installed && (mayWriteFolder(choice.original) || !holdsGame(choice.original))) {
    choice.playDir = choice.original;
    choice.status = 0;
    return true;
  }
  // Asked for only here, so a game played in place needs no home folder.
  const std::string home = dataHome();
  if (home.empty()) {
    error = "\"" + choice.original + "\" may not be written, and there is no folder for the "
            "player's files (" + environmentOfHomes() + ")";
    return false;
  }
  const std::string base = home + "/rpg/saves/" + choice.name;
  // Copied, not linked: what the game and its programs write in place.
  const InPlaceFiles inPlace{{gameFiles::handOff}, {gameFiles::savesFolder}};
  RefreshLimits limits;
  limits.fileBytes = largestSave;
  limits.deadline = deadline;
  // Tries NAME, then NAME-2 up to NAME-100. Only otherGame moves on to the next; inUse ends the
  // search, so a second run of the same game does not get a second folder with saves of its own.
  for (int n = 1; n <= 100; ++n) {
    std::string mirror = n == 1 ? base : base + "-" + std::to_string(n);
    std::string why;
    switch (refreshUserGame(sources, mirror, origin, inPlace, choice.inUse, why, limits)) {
      case UserGameResult::ready:
        choice.playDir = mirror;
        choice.mirrored = true;
        choice.status = 0;
        return true;
      case UserGameResult::otherGame:
        continue;
      case UserGameResult::inUse:
        error = why;
        return false;
      case UserGameResult::stopped:
        // As the run itself ends on them; the caller says the deadline.
        choice.status = stopSignal() ? 128 + stopSignal() : 3;
        error.clear();
        return false;
      case UserGameResult::failed:
        error = "cannot make the player's folder of the game: " + why;
        return false;
    }
  }
  error = "every folder " + base + "-N holds another game";
  return false;
}

std::string windowModulePath() {
  std::string prefix = ownPrefix();
  if (!prefix.empty()) return prefix + "/" + RPG_INSTALL_LIBDIR + "/rpg/" + windowModuleFile;
  std::string exe = ownProgramPath();
  return exe.empty() ? std::string() : (fs::path(exe).parent_path() / windowModuleFile).string();
}

std::string standardProgramsFolder() {
  std::string prefix = ownPrefix();
  if (!prefix.empty()) return prefix + "/" + RPG_INSTALL_LIBEXECDIR + "/rpg/programs";
  std::string exe = ownProgramPath();
  return exe.empty() ? std::string() : (fs::path(exe).parent_path() / "programs").string();
}

std::string titleBarText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a plain char may be signed, and the bytes of UTF-8 text would then count
    // as below 32 and be dropped.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127) continue;
    // U+0080..U+009F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string titleOfGame(const GameChoice& game) {
  std::string title = titleBarText(readGameInfo(game.original).name);
  return title.empty() ? game.name : title;
}

std::string listedGame(const InstalledGame& game) {
  char name[64];
  std::snprintf(name, sizeof name, "%-12s ", game.name.c_str());
  std::string line = name;
  // The leading :: rules out lookup by argument type, which could find std::quoted for a
  // std::string.
  line.append(::quoted(readGameInfo(game.dir).name)).append(" ").append(game.dir);
  return line;
}
