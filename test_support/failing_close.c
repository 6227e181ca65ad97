/* Preloaded into a program under test: the close of a file whose path contains the text
   given by OROGENA_FAILING_CLOSE (through close(2) or fclose(3)) closes it and then
   reports an I/O error, as a close that loses the last of the data would. Everything else
   goes to the real calls. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int ShouldFail(int fd) {
  const char* name = getenv("OROGENA_FAILING_CLOSE");
  if (!name || !*name || fd < 0) return 0;
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  return strstr(path, name) != NULL;
}

int close(int fd) {
  static int (*real_close)(int);
  if (!real_close) real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
  int fail = ShouldFail(fd);
  int r = real_close(fd);
  if (fail) {
    errno = EIO;
    return -1;
  }
  return r;
}

int fclose(FILE* stream) {
  static int (*real_fclose)(FILE*);
  if (!real_fclose) real_fclose = (int (*)(FILE*))dlsym(RTLD_NEXT, "fclose");
  int fail = ShouldFail(fileno(stream));
  int r = real_fclose(stream);
  if (fail) {
    errno = EIO;
    return EOF;
  }
  return r;
}
