// Which game is played, and where: the games installed in the XDG data
// folders, the choice when none is named, and the per-user folder of a game
// the player may not write.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "os/fd.h"

// A game installed as DATA/rpg/games/NAME, its programs in the matching
// libexec folder when there is one.
struct InstalledGame {
  std::string name;
  std::string dir;       // its data
  std::string programs;  // its programs' folder, or empty
};

// The data folders in the order they count: $XDG_DATA_HOME (else
// ~/.local/share), each of $XDG_DATA_DIRS (else /usr/local/share and
// /usr/share), then this program's own (from where it lies, when it lies
// in an install).
std::vector<std::string> dataFolders();

// The programs' folder of the game NAME of the data folder data (as
// InstalledGame's): PREFIX/LIBEXECDIR/rpg/games/NAME for prefix's own data
// folder, libexec/rpg/games/NAME beside any other named share; empty when
// there is none. prefix is this program's install, or empty.
std::string programsFolder(const std::string& data, const std::string& name, const std::string& prefix);

// Every game of those folders, by name; a name in an earlier folder hides
// the same name in later ones.
std::vector<InstalledGame> installedGames();

// Whether dir looks like a game: it holds one of a game's folders.
bool holdsGame(const std::string& dir);

// The game to play and the folder it is played in.
struct GameChoice {
  std::string name;       // the game's folder name: the installed game's, its mirror's
  std::string original;   // the game as found
  std::string playDir;    // where it is played: the original, or the player's mirror
  bool mirrored = false;
  UniqueFd inUse;  // the mirror's lock, held while the game plays there
  int status = 0;  // when the choice failed: the exit status it ends the run with
};

// gameDir (--game-dir) or gameName (--game), else the current folder when it
// holds a game, else the installed demo, else the current folder. An
// installed game, and any the player may not write, is played in the
// player's mirror $XDG_DATA_HOME/rpg/saves/NAME (NAME-2 and so on when that
// holds another game), made or refreshed here, by deadline when there is
// one; one in use by another run is refused. false with the reason (empty
// when a stop signal or the deadline ended it) and choice.status: 2, 3 past
// the deadline, 128 + a stop signal.
bool chooseGame(const std::string& gameDir, const std::string& gameName, GameChoice& choice,
                std::string& error,
                std::optional<std::chrono::steady_clock::time_point> deadline = {});

// The window's module: in an install, PREFIX/LIBDIR/rpg/rpg-window.so;
// elsewhere (a build folder) beside this program. Found from where this
// program lies, never from the current folder or the environment.
std::string windowModulePath();

// The kit's standard programs, which run a command the game has no program
// for: in an install, PREFIX/LIBEXECDIR/rpg/programs; elsewhere (a build
// folder) the folder programs beside this program. Found from where this
// program lies, never from a game, the current folder or the environment;
// empty when that is not known.
std::string standardProgramsFolder();

// The game's own name ([game] name of its game.toml; the folder's name
// when it gives none), as the window's title bar shows it (titleBarText);
// the choice's name when nothing of it is left.
std::string titleOfGame(const GameChoice& game);
// A text for a title bar: the control characters (C0, DEL, C1) dropped,
// the rest as written.
std::string titleBarText(const std::string& text);

// What --list-games prints of an installed game, one line: its name for
// --game, its own name as the messages quote a text, its folder.
std::string listedGame(const InstalledGame& game);
