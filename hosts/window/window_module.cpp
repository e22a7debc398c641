#include "hosts/window/window_module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>

#include "pc/machine.h"

namespace {

// dlerror's text without the file's name before it: the message names it.
std::string loaderReason(const std::string& path) {
  const char* said = dlerror();
  std::string reason = said ? said : "no reason given";
  if (reason.rfind(path + ": ", 0) == 0) reason.erase(0, path.size() + 2);
  return reason;
}

const char* fileKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

}  // namespace

const WindowModule* loadWindowModule(const std::string& path, const char* version,
                                     std::string& error) {
  if (path.empty() || path[0] != '/') {
    error = "the window's module \"" + path + "\" is not an absolute path";
    return nullptr;
  }
  // A regular file only: the loader would wait forever in open() on a FIFO
  // (deaf to a stop signal) and read a device without end. A missing file is
  // the loader's to say.
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = "cannot load the window's module " + path + " (not a regular file: " +
            fileKind(st.st_mode) + ")";
    return nullptr;
  }
  // Now: a symbol missing is said here, not in the middle of the play.
  // Local: its names stay its own.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    error = "cannot load the window's module " + path + " (" + loaderReason(path) + ")";
    return nullptr;
  }
  using Entry = const WindowModule* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(handle, windowModuleEntry));
  if (!entry) {
    error = "the window's module " + path + " has no entry point " + windowModuleEntry;
    dlclose(handle);
    return nullptr;
  }
  const WindowModule* m = entry();
  if (!m || m->abi != windowModuleAbi || !m->version || std::strcmp(m->version, version) != 0 ||
      m->machineBytes != sizeof(Machine) || m->optionsBytes != sizeof(WindowOptions)) {
    error = "the window's module " + path + " is of another build of rpg (" +
            (m && m->version ? std::string(m->version) : std::string("unknown")) + ", not " +
            version + ")";
    dlclose(handle);
    return nullptr;
  }
  return m;
}
