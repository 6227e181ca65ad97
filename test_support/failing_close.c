/* Preloaded into a program under test: close(2) of the file whose path ends in the name
   given by OROGENA_FAILING_CLOSE closes it and then reports an I/O error, as a close that
   loses the last of the data would. Everything else goes to the real close. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int close(int fd) {
  static int (*real_close)(int);
  if (!real_close) real_close = (int (*)(int))dlsym(RTLD_NEXT, "close");
  const char* name = getenv("OROGENA_FAILING_CLOSE");
  int fail = 0;
  if (name && *name) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0) {
      path[n] = '\0';
      size_t len = strlen(name);
      fail = (size_t)n >= len && strcmp(path + n - len, name) == 0;
    }
  }
  int r = real_close(fd);
  if (fail) {
    errno = EIO;
    return -1;
  }
  return r;
}
