// What the browser's C library declares but does not have: the page has no
// memory files (the PC's block is then private, as it is where the system
// has none).
#include <sys/mman.h>

#include <cerrno>

extern "C" int memfd_create(const char* /*name*/, unsigned /*flags*/) {
  errno = ENOSYS;
  return -1;
}
