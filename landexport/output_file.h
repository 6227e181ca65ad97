// The files landexport writes. Each output goes to a temporary beside its name (through
// common/replace_file.h) and all of them are renamed only when every one is complete, so a
// run that fails leaves no output and every file that was there before as it was. A name
// that is not a regular file (a device, a pipe, a link to one) is written in place.
//
// Writes are buffered and every one is checked; after the first failure the file takes no
// more bytes and keeps the reason ("PATH: No space left on device").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "replace_file.h"

struct OutputFile {
  std::string path;            // the name given
  ReplacementFile replacement; // the temporary, when the name is a regular file or new
  int fd = -1;                 // where the bytes go
  bool in_place = false;       // written straight into a device or pipe
  std::vector<char> buffer;
  size_t used = 0;
  uint64_t written = 0;        // bytes taken so far
  std::string error;           // the first failure, empty while none
};

// Ignores SIGPIPE and SIGXFSZ (a closed pipe or a file-size limit is then a failed write
// with its reason) and removes the temporaries on SIGINT, SIGTERM and SIGHUP.
void PrepareOutputSignals();

// Opens the output. False with out.error set when it cannot be made.
bool OpenOutput(const std::string& path, OutputFile& out);

// Takes bytes. False (and nothing more taken) once a write has failed.
bool WriteOutput(OutputFile& out, const void* data, size_t size);
inline bool WriteOutput(OutputFile& out, std::string_view text) {
  return WriteOutput(out, text.data(), text.size());
}

// Sends what is buffered. False with out.error set when a write fails.
bool FlushOutput(OutputFile& out);

// Flushes, closes and gives the file its name. False with out.error set on any failure, and
// then the temporary is gone.
bool CommitOutput(OutputFile& out);

// Closes and removes the temporary without touching the name.
void AbandonOutput(OutputFile& out);
