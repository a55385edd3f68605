// floor: the least work any walker has to do, as a baseline for the benchmark.
//
//   floor DIR [THREADS]      (THREADS defaults to 2)
//
// A shared stack of folder paths (mutex + condvar). Each thread pops a folder,
// opens it with open(O_RDONLY|O_DIRECTORY), reads it with getdents64 into a
// 64 KiB buffer, and makes one statx(dirfd, name, AT_SYMLINK_NOFOLLOW) per
// entry, summing size and allocation; sub-folders (never symlinks) are pushed.
// No hard-link dedupe, no tree kept in memory. DIR itself is counted too.
// Prints: files=N dirs=N other=N size=BYTES alloc=BYTES errors=N
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct dirent64_raw {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

struct totals {
  uint64_t files, dirs, other, size, alloc, errors;
};

static pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t cv = PTHREAD_COND_INITIALIZER;
static char **stack;
static size_t stack_len, stack_cap;
static int busy;  // threads currently working on a folder

static void push(char *path) {
  pthread_mutex_lock(&mu);
  if (stack_len == stack_cap) {
    stack_cap = stack_cap ? stack_cap * 2 : 1024;
    stack = realloc(stack, stack_cap * sizeof *stack);
    if (!stack) abort();
  }
  stack[stack_len++] = path;
  pthread_cond_signal(&cv);
  pthread_mutex_unlock(&mu);
}

// Returns the next folder, or NULL when the stack is empty and nobody can refill it.
static char *pop(void) {
  pthread_mutex_lock(&mu);
  busy--;
  while (stack_len == 0 && busy > 0) pthread_cond_wait(&cv, &mu);
  char *p = NULL;
  if (stack_len) {
    p = stack[--stack_len];
    busy++;
  } else {
    pthread_cond_broadcast(&cv);
  }
  pthread_mutex_unlock(&mu);
  return p;
}

static void add(struct totals *t, const struct statx *st) {
  if (S_ISREG(st->stx_mode))
    t->files++;
  else if (S_ISDIR(st->stx_mode))
    t->dirs++;
  else
    t->other++;
  t->size += st->stx_size;
  t->alloc += st->stx_blocks * 512;
}

static void *worker(void *arg) {
  struct totals *t = arg;
  char *buf = malloc(1 << 16);
  if (!buf) abort();
  const unsigned mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BLOCKS;
  for (char *dir; (dir = pop()) != NULL; free(dir)) {
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      t->errors++;
      continue;
    }
    size_t dlen = strlen(dir);
    long n;
    while ((n = syscall(SYS_getdents64, fd, buf, 1 << 16)) > 0) {
      for (long off = 0; off < n;) {
        struct dirent64_raw *e = (struct dirent64_raw *)(buf + off);
        off += e->d_reclen;
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        struct statx st;
        if (statx(fd, name, AT_SYMLINK_NOFOLLOW, mask, &st) != 0) {
          t->errors++;
          continue;
        }
        add(t, &st);
        if (S_ISDIR(st.stx_mode)) {
          size_t nlen = strlen(name);
          char *sub = malloc(dlen + nlen + 2);
          if (!sub) abort();
          memcpy(sub, dir, dlen);
          sub[dlen] = '/';
          memcpy(sub + dlen + 1, name, nlen + 1);
          push(sub);
        }
      }
    }
    if (n < 0) t->errors++;
    close(fd);
  }
  free(buf);
  return NULL;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: floor DIR [THREADS]\n");
    return 2;
  }
  int nthreads = argc > 2 ? atoi(argv[2]) : 2;
  if (nthreads < 1) nthreads = 1;

  struct totals *t = calloc((size_t)nthreads + 1, sizeof *t);
  pthread_t *tid = calloc((size_t)nthreads, sizeof *tid);
  if (!t || !tid) abort();

  struct statx st;
  if (statx(AT_FDCWD, argv[1], AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BLOCKS, &st) != 0 ||
      !S_ISDIR(st.stx_mode)) {
    fprintf(stderr, "floor: %s: not a folder\n", argv[1]);
    return 1;
  }
  add(&t[nthreads], &st);

  busy = nthreads;  // each worker starts by "finishing" a phantom folder in pop()
  push(strdup(argv[1]));
  for (int i = 0; i < nthreads; i++) pthread_create(&tid[i], NULL, worker, &t[i]);
  for (int i = 0; i < nthreads; i++) pthread_join(tid[i], NULL);

  struct totals sum = {0};
  for (int i = 0; i <= nthreads; i++) {
    sum.files += t[i].files, sum.dirs += t[i].dirs, sum.other += t[i].other;
    sum.size += t[i].size, sum.alloc += t[i].alloc, sum.errors += t[i].errors;
  }
  printf("files=%llu dirs=%llu other=%llu size=%llu alloc=%llu errors=%llu\n", (unsigned long long)sum.files,
         (unsigned long long)sum.dirs, (unsigned long long)sum.other, (unsigned long long)sum.size,
         (unsigned long long)sum.alloc, (unsigned long long)sum.errors);
  return sum.errors ? 1 : 0;
}
