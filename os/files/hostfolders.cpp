/*
 * Looks up host folders and paths through std::filesystem, each call on its own with no state
 * kept.
 */
#include "os/files/hostfolders.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::vector<std::string> listHostFolder(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened gives the end iterator, so the loop body never runs.
  for (const auto& e : fs::directory_iterator(path, ec)) names.push_back(e.path().filename().string());
  return names;
}

bool hostPathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string ownProgramPath() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string currentFolder() {
  std::error_code ec;
  return fs::current_path(ec).string();
}

std::string canonicalHostPath(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::canonical(path, ec);
  // The fallback works on the text alone: from /a, a missing b/../c becomes /a/c.
  return ec ? fs::absolute(path, ec).lexically_normal().string() : p.string();
}
