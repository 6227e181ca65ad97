#include "reserve_blocks.h"

#include <cerrno>

bool ReserveFileBlocks(int, uint64_t, uint64_t) {
  errno = EOPNOTSUPP;
  return false;
}
