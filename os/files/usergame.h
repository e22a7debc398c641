// A player's own game directory beside a game they may not write (an
// installed game, a read-only copy): the per-user mirror.
//
// The mirror has the game's folders as real folders. Each data file is a
// symbolic link to the original, so the game and its programs read the
// original, and an updated original is seen at once; a write replaces the
// link with a file of the player's (the safe replacement renames over the
// link in a mirror and never writes through it), so the original is never
// written. The files the game and its programs exchange and save (the
// hand-off file, everything in the saves' folder: the caller names them)
// are real copies from the start, so that a program that writes them in
// place (a C program's fopen) writes the player's copy and not the original.
//
// Each start refreshes the mirror under a lock, held for as long as the
// game is played there: new files of the original are linked or copied,
// links of files that are gone are removed, and a copy the player never
// changed follows a changed original. The copies are written whole under
// names of their own, flushed to the disk together, and only then renamed
// into place, so a kill or a crash at any moment leaves each file old or
// new and whole. The mirror's own record, ".rpg-mirror", holds the game it
// mirrors and what each copy was made from; it marks the folder as a
// mirror. A start that changes nothing writes nothing.
//
// The original may belong to someone else, so it is read warily: no link
// of it is walked into (a link to a folder is mirrored as a link, one among
// the files copied is followed only to a regular file inside the game), a
// copy reads only a regular file no larger than a save can be, opened once
// without following a link or waiting, and the whole refresh is bounded in
// files, depth and bytes. Copies get the player's umask and are never
// writable by everyone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/fd.h"

// The record's name in a mirror's top folder.
extern const char userGameRecord[];

// Whether dir is a per-user mirror (it holds the record).
bool isUserGameDirectory(const std::string& dir);

// Whether this user may make files in folder dir.
bool mayWriteFolder(const std::string& dir);

enum class UserGameResult {
  ready,
  otherGame,  // the folder mirrors another game; nothing was changed
  inUse,      // another run of the game plays in it; nothing was changed
  stopped,    // a stop signal or the deadline came first; error says which
  failed,     // error says what could not be done
};

// What the game and its programs write in place, by name in the game's top
// folder, ASCII case folded as the game looks names up: files, and folders
// every file below which is.
struct InPlaceFiles {
  std::vector<std::string> files, folders;
};

// The bounds of one refresh; one past them fails it, in a line that names
// the bound.
struct RefreshLimits {
  std::size_t entries = 100000;                // files and folders, the original's and the mirror's
  int depth = 16;                              // folders below the top
  std::uint64_t copiedBytes = 256ull << 20;    // all the copies of one refresh
  std::uint64_t fileBytes = 1ull << 20;        // one copy; a larger file is not copied
  std::optional<std::chrono::steady_clock::time_point> deadline{};  // none: no limit in time
};

// Makes or refreshes the mirror in folder mirror (made with its parents
// when missing) of the game joined from sources (absolute folders; the
// game's data first, then for instance its programs; where two hold the
// same name the first wins). origin names the game, as the record keeps it
// (any bytes); what inPlace names is copied, everything else linked. When
// ready, inUse holds the mirror's lock: another refresh of it is refused
// until it is closed. A stop signal (stopsignals.h) ends the refresh early.
UserGameResult refreshUserGame(const std::vector<std::string>& sources, const std::string& mirror,
                               const std::string& origin, const InPlaceFiles& inPlace,
                               UniqueFd& inUse, std::string& error,
                               const RefreshLimits& limits = {});
