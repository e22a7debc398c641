/*
 * Moves saves between the game directory and the page's rpgPage object: what was kept is loaded
 * once at the start, and keep then hands over each replaced file in the folder.
 */
#include "hosts/page/saves.h"

#include <emscripten.h>

#include "os/files/fileio.h"

namespace {

std::string keptFolder;  // the game directory, with its '/'

EM_ASYNC_JS(int, pageLoadSaves, (const char* dir), {
  return await rpgPage.loadSaves(UTF8ToString(dir));
});

// 1 when kept; else 0 with the browser's reason in why.
EM_ASYNC_JS(int, pageKeepSave, (const char* name, const char* hostPath, char* why, int whySize), {
  try {
    await rpgPage.keepSave(UTF8ToString(name), UTF8ToString(hostPath));
    return 1;
  } catch (e) {
    stringToUTF8("the browser did not keep the file: " + (e && e.message || e), why, whySize);
    return 0;
  }
});

bool keep(const std::string& hostPath, std::string& reason) {
  // A file outside the folder is not kept and counts as done; with "/game/" as the folder,
  // "/game/SAVE1" goes on as "SAVE1".
  if (hostPath.compare(0, keptFolder.size(), keptFolder) != 0) return true;
  char why[256] = "";
  if (pageKeepSave(hostPath.substr(keptFolder.size()).c_str(), hostPath.c_str(), why, sizeof why))
    return true;
  reason = why;
  return false;
}

}  // namespace

bool keepSavesInBrowser(const std::string& gameDir) {
  // Set before keep is registered, which tests paths against it; the '/' stops "/game" from
  // matching "/game2/x".
  keptFolder = gameDir + "/";
  if (!pageLoadSaves(gameDir.c_str())) return false;
  setReplacementKeeper(keep);
  return true;
}
