/* Preloaded into a program under test: makes one chosen allocation, or the thread starts
   from a chosen one on, fail, as a machine short of memory or of threads would.
     OROGENA_FAIL_ALLOCATION=N   the Nth allocation (malloc, calloc, realloc, aligned and
                                 posix_memalign, an anonymous mmap) fails with ENOMEM
     OROGENA_FAIL_THREADS_FROM=N the Nth pthread_create and every later one fail with EAGAIN
     OROGENA_CALL_COUNTS=FILE    at the exit, "ALLOCATIONS THREADS\n" (the calls made) to FILE
   Calls are counted from the program's start over all its threads; everything else goes to
   the real calls. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

static atomic_ulong allocations, thread_starts;
static unsigned long fail_allocation, fail_threads_from;
static int ready;

static unsigned long Setting(const char* name) {
  const char* text = getenv(name);
  return text ? strtoul(text, NULL, 10) : 0;
}

static void WriteCounts(void) {
  const char* path = getenv("OROGENA_CALL_COUNTS");
  if (!path) return;
  char line[64];
  int n = snprintf(line, sizeof line, "%lu %lu\n", (unsigned long)allocations, (unsigned long)thread_starts);
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  if (write(fd, line, (size_t)n) < 0) {
  }
  close(fd);
}

__attribute__((constructor)) static void Start(void) {
  fail_allocation = Setting("OROGENA_FAIL_ALLOCATION");
  fail_threads_from = Setting("OROGENA_FAIL_THREADS_FROM");
  atexit(WriteCounts);
  ready = 1;
}

/* Counts one allocation; true when it is the one to fail. */
static int AllocationFails(void) {
  if (!ready) return 0;  /* the loader's own, before the settings are read */
  unsigned long n = atomic_fetch_add(&allocations, 1) + 1;
  if (n != fail_allocation) return 0;
  errno = ENOMEM;
  return 1;
}

void* malloc(size_t size) { return AllocationFails() ? NULL : __libc_malloc(size); }
void* calloc(size_t count, size_t size) { return AllocationFails() ? NULL : __libc_calloc(count, size); }
void* realloc(void* p, size_t size) { return AllocationFails() ? NULL : __libc_realloc(p, size); }
void* aligned_alloc(size_t alignment, size_t size) {
  return AllocationFails() ? NULL : __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) { return AllocationFails() ? NULL : __libc_memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (AllocationFails()) return ENOMEM;
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

void* mmap(void* at, size_t length, int protection, int flags, int fd, off_t offset) {
  static void* (*real_mmap)(void*, size_t, int, int, int, off_t);
  if (!real_mmap) real_mmap = (void* (*)(void*, size_t, int, int, int, off_t))dlsym(RTLD_NEXT, "mmap");
  if ((flags & MAP_ANONYMOUS) && AllocationFails()) return MAP_FAILED;
  return real_mmap(at, length, protection, flags, fd, offset);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* argument) {
  static int (*real_create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  if (!real_create)
    real_create = (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))dlsym(RTLD_NEXT, "pthread_create");
  unsigned long n = atomic_fetch_add(&thread_starts, 1) + 1;
  if (fail_threads_from != 0 && n >= fail_threads_from) return EAGAIN;
  return real_create(thread, attributes, body, argument);
}
