// Reserving a regular file's blocks ahead of the writes, where the system can. Two
// versions, chosen when linking: reserve_blocks_fallocate.cpp (Linux) and
// reserve_blocks_none.cpp (the browser page's build, which has no such call).
#pragma once

#include <cstdint>

// Reserves the blocks of bytes from to from + count of the open file fd without changing
// its size. False with errno set when it cannot (no room, not supported, a limit).
bool ReserveFileBlocks(int fd, uint64_t from, uint64_t count);
