// Where a program's output bytes go: the one set of rules every program of ours follows
// when it writes a file the user named.
//
// A plain regular file with one link (or a name that does not exist yet) is written into a
// temporary beside it and renamed over it only once complete, so a run that fails or is
// interrupted leaves the file that was there before exactly as it was. Written in place
// instead, as a plain open would, so that it keeps its kind and inode:
//   - /dev/stdout, /dev/stderr and /dev/fd/N (the caller's own descriptors);
//   - anything that is not a regular file once links are followed (devices, FIFOs);
//   - a regular file with more than one hard link (a rename would split it from its other
//     names, which must see the new bytes);
//   - an existing file in a folder that does not let a new file be made.
// A name that is a symbolic link replaces the file the link leads to, so the link stays a
// link to the same target. The new file gets the old one's mode bits (and owner, when the
// run may set it), or 0666 less the umask when there was none. A file that may not be
// written is refused, not replaced.
//
// Signals. PrepareOutputSignals makes a closed pipe (SIGPIPE) and a file-size limit
// (SIGXFSZ) failed writes with their reasons, and catches the terminating signals (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT; one that is ignored stays ignored): every temporary then open
// is removed, and the signal ends the program as it would have. Any number of outputs may
// be open at once; only SIGKILL can leave a temporary behind, named .NAME.XXXXXX.
//
// The blocks of a regular file may be reserved ahead of the writes (fallocate, keeping the
// size), which spares the file system its block bookkeeping on every write. The file's
// size is always what was written; whatever is reserved beyond it is given back when the
// file is completed, given up, or left by one of those signals. A reservation that fails is
// only skipped. Devices, pipes and other files that are not regular are never reserved.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "replace_file.h"

struct PendingOutput;  // the output's entry in the list the signal handler reads

struct OutputTarget {
  int fd = -1;               // where the bytes are written, -1 when closed
  std::FILE* stream = nullptr;  // a buffered stream on fd, once OutputStream was called
  bool in_place = true;      // false: fd is the temporary of `replacement`
  bool reservable = false;   // a regular file whose blocks may still be reserved ahead
  bool reserved = false;     // a reservation was tried: the file may hold blocks past its end
  uint64_t reserved_end = 0; // the bytes from the start of the file that are reserved
  ReplacementFile replacement;
  PendingOutput* pending = nullptr;
};

// Ignores SIGPIPE and SIGXFSZ and installs the handler of the terminating signals. Call it
// once, early, before any thread is started. Never fails.
void PrepareOutputSignals();

// A function the terminating-signal handler calls after removing the temporaries (to erase
// a progress display, say); it must be async-signal-safe. nullptr for none.
void SetOutputSignalHook(void (*hook)());

// Whether name would be written in place by the rules above (false when it would be
// replaced, or cannot be looked at). Never fails.
bool OutputGoesInPlace(const std::string& name);

// Opens name for writing by the rules above. Gives false and sets errno when it cannot.
bool OpenOutputTarget(const std::string& name, OutputTarget& target);

// Opens a temporary for a file that must never replace one: it gets its name only through
// CommitNewOutputTarget. Gives false and sets errno when it cannot be made.
bool OpenNewOutputTarget(const std::string& name, OutputTarget& target);

// A buffered stream on the output, made on the first call (for encoders that write to a
// FILE*); do not mix it with writes to fd. Gives nullptr with errno set when it cannot.
std::FILE* OutputStream(OutputTarget& target);

// Makes sure that the blocks of the first `end` bytes are reserved, in large steps ahead
// of the writes; call it before writing up to `end`. Never fails.
void ReserveOutputSpace(OutputTarget& target, uint64_t end);

// Flushes the stream if any, closes the file and, for a temporary, renames it over the
// name. Gives false and sets errno when that fails; a temporary is then removed.
bool CommitOutputTarget(OutputTarget& target);

// Completes an output of OpenNewOutputTarget under `name` unless a file has that name.
// Gives false with errno EEXIST when one has, keeping the temporary so that the caller may
// try another name or abandon it; on any other failure the temporary is removed.
bool CommitNewOutputTarget(OutputTarget& target, const std::string& name);

// Closes the file without completing it: a temporary is removed, a file written in place
// is left as far as it was written. Keeps errno. Does nothing for a closed output.
void AbandonOutputTarget(OutputTarget& target);

// Holds an output and abandons it when it goes out of scope uncommitted.
struct HeldOutput {
  OutputTarget target;
  HeldOutput() = default;
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  ~HeldOutput() { AbandonOutputTarget(target); }
};
