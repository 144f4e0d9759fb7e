/* A preloaded probe of the results file's writes: every write() whose bytes end
 * with CR LF (a results file's whole lines) is noted with the wall clock, the CPU
 * time of the program's first thread (the one that makes the run's steps, also when
 * the write comes from the results file's writer thread), its count of lines and
 * whether that first thread made it; at exit the notes go to the
 * file QV_WRITE_PROBE names, one line each: the wall clock and the CPU time when the
 * write began and when it returned (ns), its lines and 1 for a write of the first
 * thread, 0 for one of another thread. Only
 * cli_faults_bench uses it (LD_PRELOAD), on a Release build. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum { kMaxNotes = 1 << 20 };
struct Note {
  long long wall, cpu, wallEnd, cpuEnd;
  long lines;
  int first;
};
static struct Note notes[kMaxNotes];
static long count;
static clockid_t runClock = CLOCK_THREAD_CPUTIME_ID;
static pthread_mutex_t noting = PTHREAD_MUTEX_INITIALIZER;

/* A preloaded library's constructor runs on the program's first thread. */
__attribute__((constructor)) static void takeRunClock(void) {
  if (pthread_getcpuclockid(pthread_self(), &runClock) != 0) runClock = CLOCK_THREAD_CPUTIME_ID;
}

static long long nanos(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

ssize_t write(int fd, const void* data, size_t size) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) *(void**)(&real) = dlsym(RTLD_NEXT, "write");
  const char* bytes = data;
  if (size >= 2 && bytes[size - 2] == '\r' && bytes[size - 1] == '\n') {
    pthread_mutex_lock(&noting);
    if (count >= kMaxNotes) {
      pthread_mutex_unlock(&noting);
      return real(fd, data, size);
    }
    long lines = 0;
    for (const char* p = bytes; (p = memchr(p, '\n', size - (size_t)(p - bytes))); ++p) ++lines;
    notes[count].wall = nanos(CLOCK_MONOTONIC);
    notes[count].cpu = nanos(runClock);
    notes[count].lines = lines;
    notes[count].first = syscall(SYS_gettid) == getpid();
    const ssize_t written = real(fd, data, size);
    notes[count].wallEnd = nanos(CLOCK_MONOTONIC);
    notes[count].cpuEnd = nanos(runClock);
    ++count;
    pthread_mutex_unlock(&noting);
    return written;
  }
  return real(fd, data, size);
}

__attribute__((destructor)) static void dump(void) {
  const char* path = getenv("QV_WRITE_PROBE");
  if (!path) return;
  FILE* f = fopen(path, "w");
  if (!f) return;
  for (long i = 0; i < count; ++i)
    fprintf(f, "%lld %lld %lld %lld %ld %d\n", notes[i].wall, notes[i].cpu, notes[i].wallEnd,
            notes[i].cpuEnd, notes[i].lines, notes[i].first);
  fclose(f);
}
