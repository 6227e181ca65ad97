// Writing a file whole or not at all. The bytes go to a temporary file made beside the
// target (".NAME.XXXXXX", so a leftover says what it was for), which is renamed over the
// target only once it is complete and closed; on any failure the temporary is removed and
// a file already at the target is left exactly as it was.
//
//   ReplacementFile out;
//   if (!BeginReplacement(path, out)) ... errno says why
//   ... write to out.stream (or to out.fd with write(2); do not mix the two) ...
//   if (!CommitReplacement(out)) ... errno says why; nothing was replaced
//
// Callers with rules of their own (keeping an old file's mode, following links, writing in
// place when a folder is read-only) apply them around these calls.
#pragma once

#include <cstdio>
#include <string>

struct ReplacementFile {
  std::string target;          // the name the file gets when complete
  std::string temp;            // the temporary beside it, empty when none is open
  std::FILE* stream = nullptr; // buffered stream on the temporary
  int fd = -1;                 // the same file's descriptor
};

// Creates the temporary beside target, with the mode a newly created file gets
// (0666 less the umask). Gives false and sets errno when it cannot be made.
bool BeginReplacement(const std::string& target, ReplacementFile& file);

// Flushes and closes the temporary and renames it over the target. Gives false and sets
// errno when any of these fails; the temporary is then removed.
bool CommitReplacement(ReplacementFile& file);

// Like CommitReplacement, but never replaces a file: the temporary gets the target's name
// only if no file has it. When one has, gives false with errno EEXIST and keeps the
// (closed) temporary, so the caller may set another target and call this again, or
// AbandonReplacement. On any other failure the temporary is removed.
bool CommitNewFile(ReplacementFile& file);

// Closes and removes the temporary, if one is open; the target is not touched. Keeps errno.
void AbandonReplacement(ReplacementFile& file);
