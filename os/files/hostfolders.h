// Folders and paths of the host as the entry sees them, before any game
// is chosen: what a folder holds, whether a path names anything, where
// this program lies and where it was started. Failures read as nothing
// there: an unreadable folder holds nothing, an unknown path is empty.
#pragma once

#include <string>
#include <vector>

// The names in a host folder, "." and ".." left out, in no order.
std::vector<std::string> listHostFolder(const std::string& path);

// Whether anything lies at path, through links.
bool hostPathExists(const std::string& path);

// The running program's own file, its links resolved.
std::string ownProgramPath();

// The folder the program was started in.
std::string currentFolder();

// path with its links resolved; where that fails (a missing file), made
// absolute from the current folder and lexically normal.
std::string canonicalHostPath(const std::string& path);
