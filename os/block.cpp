#include "os/block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace {

constexpr std::size_t size = sizeof(rpgpc_block);

void* privateMemory() {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// The mapping at from put in the place of the one at to, in one step.
bool moveMapping(void* from, rpgpc_block* to) {
  if (mremap(from, size, size, MREMAP_MAYMOVE | MREMAP_FIXED, to) != MAP_FAILED) return true;
  munmap(from, size);
  return false;
}

}  // namespace

SiblingBlock::SiblingBlock() {
  void* p = privateMemory();
  if (!p) throw std::bad_alloc();
  map_ = static_cast<rpgpc_block*>(p);
}

SiblingBlock::~SiblingBlock() { munmap(map_, size); }

bool SiblingBlock::share() {
  if (fd_.valid()) return true;
  UniqueFd fd(memfd_create("rpg-screen", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  // Sealed so that a sibling cannot shrink the file under our mapping.
  if (!fd.valid() || ftruncate(fd.get(), size) != 0 ||
      fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
    return false;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (p == MAP_FAILED) return false;
  std::memcpy(p, map_, size);
  if (!moveMapping(p, map_)) return false;
  fd_ = std::move(fd);
  return true;
}

void SiblingBlock::unshare() {
  if (!fd_.valid()) return;
  // Without memory for the copy the block stays shared: only what a
  // sibling left behind could still write it.
  if (void* p = privateMemory()) {
    std::memcpy(p, map_, size);
    moveMapping(p, map_);
  }
  fd_.reset();
}
