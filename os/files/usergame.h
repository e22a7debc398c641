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
// Each start refreshes the mirror under a lock: new files of the original
// are linked or copied, links of files that are gone are removed, and a
// copy the player never changed follows a changed original. Every change is
// one rename or one new name, so a kill at any moment leaves each file old
// or new and whole. The mirror's own record, ".rpg-mirror", holds the game
// it mirrors and what each copy was made from; it marks the folder as a
// mirror.
#pragma once

#include <string>
#include <vector>

// The record's name in a mirror's top folder.
extern const char userGameRecord[];

// Whether dir is a per-user mirror (it holds the record).
bool isUserGameDirectory(const std::string& dir);

// Whether this user may make files in folder dir.
bool mayWriteFolder(const std::string& dir);

enum class UserGameResult {
  ready,
  otherGame,  // the folder mirrors another game; nothing was changed
  failed,     // error says what could not be done
};

// What the game and its programs write in place, by name in the game's top
// folder, ASCII case folded as the game looks names up: files, and folders
// every file below which is.
struct InPlaceFiles {
  std::vector<std::string> files, folders;
};

// Makes or refreshes the mirror in folder mirror (made with its parents
// when missing) of the game joined from sources (absolute folders; the
// game's data first, then for instance its programs; where two hold the
// same name the first wins). origin names the game, as the record keeps it;
// what inPlace names is copied, everything else linked.
UserGameResult refreshUserGame(const std::vector<std::string>& sources, const std::string& mirror,
                               const std::string& origin, const InPlaceFiles& inPlace,
                               std::string& error);
