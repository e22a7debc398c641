/*
 * Maps one rpgpc_block for the object's whole life, from a sealed memory file where that works and
 * from anonymous private memory otherwise.
 */
#include "machine/sibling/block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>

SiblingBlock::SiblingBlock() {
  constexpr std::size_t size = sizeof(rpgpc_block);
  UniqueFd fd(memfd_create("rpg-screen", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  // Sealed so that a sibling cannot shrink the file under our mapping.
  if (fd.valid() && ftruncate(fd.get(), size) == 0 &&
      fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (p != MAP_FAILED) {
      map_ = static_cast<rpgpc_block*>(p);
      // Kept only once the mapping stands: a failure at an earlier step closes the file and leaves
      // fd() at -1.
      fd_ = std::move(fd);
      return;
    }
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  map_ = static_cast<rpgpc_block*>(p);
}

SiblingBlock::~SiblingBlock() { munmap(map_, sizeof(rpgpc_block)); }
