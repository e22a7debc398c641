#include "os/files/gamefiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

std::string& gameDir() {
  static std::string dir = std::filesystem::current_path().string();
  return dir;
}

bool exists(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

// The entry of folder dir that equals name but for ASCII case. Data copied
// from DOS disks is often upper case; when several spellings exist the first
// in byte order wins, so the choice does not depend on the folder's order.
bool findFolded(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  std::vector<std::string> matches;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (sameFoldedName(entry, name)) matches.push_back(std::move(entry));
  }
  ::closedir(d);
  if (matches.empty()) return false;
  found = *std::min_element(matches.begin(), matches.end());
  return true;
}

// Splits a DOS name at backslashes and slashes; empty parts are skipped.
std::vector<std::string> components(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// The parts of a name that stays inside the game directory and names a
// file; false for a refused one. Nothing may lead out: no absolute names, no
// drive letters, no parent folders; a NUL would cut the host name short.
bool allowedParts(const std::string& dosName, std::vector<std::string>& parts) {
  if (dosName.empty() || dosName[0] == '\\' || dosName[0] == '/') return false;
  if (dosName.find(':') != std::string::npos || dosName.find('\0') != std::string::npos)
    return false;
  parts = components(dosName);
  if (parts.empty() || parts.back() == ".") return false;  // "." names a folder
  for (const auto& p : parts)
    if (p == "..") return false;
  return true;
}

}  // namespace

bool sameFoldedName(const std::string& a, const std::string& b) {
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

void setGameDirectory(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(dir, ec);
  if (ec) p = dir;
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  gameDir() = s;
}

const std::string& gameDirectory() { return gameDir(); }

bool exactGamePath(const std::string& dosName, std::string& hostPath) {
  std::vector<std::string> parts;
  if (!allowedParts(dosName, parts)) return false;
  hostPath = gameDir();
  for (const auto& part : parts)
    if (part != ".") hostPath.append("/").append(part);
  return true;
}

ResolvedPath resolveGameFile(const std::string& dosName) {
  return resolveFileIn(gameDir(), dosName);
}

ResolvedPath resolveFileIn(const std::string& folder, const std::string& dosName) {
  const ResolvedPath refused{PathStatus::pathNotFound, {}};
  std::vector<std::string> parts;
  if (!allowedParts(dosName, parts)) return refused;

  std::string path = folder;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    if (part == ".") continue;
    struct stat st{};
    std::string next = path + "/" + part;
    if (!exists(next, st)) {
      std::string folded;
      if (findFolded(path, part, folded)) {
        next = path + "/" + folded;
        exists(next, st);
      } else if (last) {
        return {PathStatus::missing, next};
      } else {
        return refused;
      }
    }
    if (!last) {
      // A link to a folder counts as a folder.
      struct stat target{};
      if (::stat(next.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return refused;
    }
    path = std::move(next);
  }
  return {PathStatus::found, path};
}
