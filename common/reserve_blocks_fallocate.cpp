#include "reserve_blocks.h"

#include <fcntl.h>

bool ReserveFileBlocks(int fd, uint64_t from, uint64_t count) {
  return fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(count)) == 0;
}
