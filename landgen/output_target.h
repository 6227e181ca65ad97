// Where the bytes of landgen's file go. A regular file (or a name that does not exist yet)
// is written into a temporary beside it and renamed over it only once complete, so a run
// that fails or is interrupted leaves the file that was there before exactly as it was.
// Written in place instead, as a plain open would:
//   - /dev/stdout, /dev/stderr and /dev/fd/N (the caller's own descriptors);
//   - anything that is not a regular file once links are followed (devices, FIFOs);
//   - a regular file with more than one hard link (a rename would split it from its other
//     names);
//   - an existing file in a folder that does not let a new file be made.
// A name that is a symbolic link replaces the file the link leads to, not the link. The new
// file gets the old one's mode bits, or 0666 less the umask when there was none.
// SIGINT, SIGTERM and SIGHUP remove the temporary and then end the program as they would
// have; only SIGKILL can leave one behind, named .NAME.XXXXXX.
//
// The blocks of a regular file are reserved ahead of the writes (fallocate, keeping the
// size), which spares the file system its block bookkeeping on every write. The file's
// size is always what was written; whatever is reserved beyond it is given back when the
// file is completed, given up, or left by one of those signals, so no exit leaves blocks
// past the end of the file. A reservation that fails (no room, not supported, a size limit,
// an interruption) is only skipped: the write goes on without it. Devices, pipes and other
// files that are not regular are never reserved.
#pragma once

#include <cstdint>
#include <string>

#include "replace_file.h"

struct OutputTarget {
  int fd = -1;               // where the bytes are written, -1 when closed
  bool in_place = true;      // false: fd is the temporary of `replacement`
  bool reservable = false;   // a regular file whose blocks may still be reserved ahead
  bool reserved = false;     // a reservation was tried: the file may hold blocks past its end
  uint64_t reserved_end = 0; // the bytes from the start of the file that are reserved
  ReplacementFile replacement;
};

// Opens name for writing by the rules above. Gives false and sets errno when it cannot.
bool OpenOutputTarget(const std::string& name, OutputTarget& target);

// Makes sure that the blocks of the first `end` bytes are reserved, in large steps ahead
// of the writes; call it before writing up to `end`. Never fails.
void ReserveOutputSpace(OutputTarget& target, uint64_t end);

// Closes the file and, for a temporary, renames it over the name. Gives false and sets
// errno when that fails; a temporary is then removed.
bool CommitOutputTarget(OutputTarget& target);

// Closes the file without completing it: a temporary is removed, a file written in place
// is left as far as it was written. Keeps errno.
void AbandonOutputTarget(OutputTarget& target);
