/*
 * Decides whether a file, given by name and size, counts as one of the game's saves. The name is
 * checked first against the list in gameFiles, then the size against one limit shared by all
 * saves; the first check that fails supplies the reason. Under Emscripten two C functions offer
 * the same answers to the page.
 */
#include "web/keptsaves.h"

#include <algorithm>

#include "rt/gamefilenames.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

// The game's DOS name as the page's path.
std::string pagePath(std::string name) {
  // Only the separators change, so letter case must match: "a\b" equals "a/b" but not "A/b".
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

}  // namespace

std::string refusedSave(std::string_view name, uint64_t bytes) {
  std::vector<std::string> names = gameFiles::savedFiles();
  bool known = std::any_of(names.begin(), names.end(),
                           [&](const std::string& n) { return pagePath(n) == name; });
  if (!known) {
    std::string why = "\"";
    // An unknown name can have any length, so the message quotes at most 60 characters.
    why.append(name.substr(0, 60));
    why.append(name.size() > 60 ? "...\"" : "\"");
    why.append(" is no file the game saves");
    return why;
  }
  // A file of exactly the longest size still passes.
  if (bytes > gameFiles::longestSavedFile) {
    std::string why = "\"";
    why.append(name);
    why.append("\" is larger than a save can be (");
    why.append(std::to_string(bytes));
    why.append(" bytes, at most ");
    why.append(std::to_string(gameFiles::longestSavedFile));
    why.append(")");
    return why;
  }
  return {};
}

uint64_t mostSavedBytes() { return gameFiles::savedFiles().size() * gameFiles::longestSavedFile; }

#ifdef __EMSCRIPTEN__
// For the page: 1 with why a file is not a save in why (cut to whySize),
// 0 when it is one.
extern "C" EMSCRIPTEN_KEEPALIVE int rpgweb_refused_save(const char* name, double bytes, char* why,
                                                        int whySize) {
  std::string said = refusedSave(name, bytes < 0 ? 0 : static_cast<uint64_t>(bytes));
  if (said.empty()) return 0;
  // One byte is kept for the terminator: a whySize of 80 takes at most 79 characters.
  std::size_t n = std::min(said.size(), static_cast<std::size_t>(whySize - 1));
  std::copy_n(said.data(), n, why);
  why[n] = '\0';
  return 1;
}
extern "C" EMSCRIPTEN_KEEPALIVE double rpgweb_most_saved_bytes() {
  return static_cast<double>(mostSavedBytes());
}
#endif
