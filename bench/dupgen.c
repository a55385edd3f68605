// dupgen ROOT [SEED]: the tree of the duplicate benchmark (bench/dupes.sh).
//
// 3,000 files of 1 to 8 MiB in 60 folders: 300 groups of three identical files (900 files),
// 300 pairs that share size, head and tail but differ in one byte in the middle (600 files),
// and 1,500 files of sizes no other file has. Contents are pseudo-random, so no file compresses
// or shares blocks by chance. Prints one manifest line:
//   files=N groups=N pairs=N unique=N bytes=N full_bytes=N wasted=N
// where full_bytes are the bytes every tool must read in full (the groups and the pairs).
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { GROUPS = 300, PAIRS = 300, UNIQUE = 1500, FOLDERS = 60 };
static const int64_t MiB = 1 << 20;

static uint64_t state;
static uint64_t next(void) {  // xorshift64*
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1DULL;
}

static unsigned char* buf;
static const char* root;
static int made;

static int64_t sizes[GROUPS + PAIRS + UNIQUE];
static int nsizes;

// A size from 1 MiB to 8 MiB that no earlier file has.
static int64_t freshSize(void) {
  for (;;) {
    int64_t s = MiB + (int64_t)(next() % (uint64_t)(7 * MiB + 1));
    int seen = 0;
    for (int i = 0; i < nsizes && !seen; i++) seen = sizes[i] == s;
    if (!seen) return sizes[nsizes++] = s;
  }
}

static void fill(uint64_t seed, int64_t size) {
  uint64_t saved = state;
  state = seed * 0x9E3779B97F4A7C15ULL + 1;
  for (int64_t i = 0; i < size; i += 8) {
    uint64_t v = next();
    memcpy(buf + i, &v, (size_t)(size - i < 8 ? size - i : 8));
  }
  state = saved;
}

static void put(const char* kind, int64_t size) {
  char path[4096];
  snprintf(path, sizeof path, "%s/d%02d/%s-%04d.bin", root, made % FOLDERS, kind, made);
  made++;
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    perror(path);
    exit(1);
  }
  for (int64_t off = 0; off < size;) {
    ssize_t n = write(fd, buf + off, (size_t)(size - off));
    if (n <= 0) {
      perror(path);
      exit(1);
    }
    off += n;
  }
  close(fd);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: dupgen ROOT [SEED]\n");
    return 2;
  }
  root = argv[1];
  state = argc > 2 ? strtoull(argv[2], NULL, 10) * 2654435761u + 88172645463325252ULL : 88172645463325252ULL;
  buf = malloc((size_t)(8 * MiB + 8));
  if (!buf) return 1;
  if (mkdir(root, 0755) != 0 && errno != EEXIST) {
    perror(root);
    return 1;
  }
  for (int i = 0; i < FOLDERS; i++) {
    char path[4096];
    snprintf(path, sizeof path, "%s/d%02d", root, i);
    if (mkdir(path, 0755) != 0 && errno != EEXIST) {
      perror(path);
      return 1;
    }
  }
  int64_t bytes = 0, full = 0, wasted = 0;
  for (int g = 0; g < GROUPS; g++) {
    int64_t s = freshSize();
    fill(next(), s);
    for (int k = 0; k < 3; k++) put("copy", s);
    bytes += 3 * s, full += 3 * s, wasted += 2 * s;
  }
  for (int p = 0; p < PAIRS; p++) {
    int64_t s = freshSize();
    fill(next(), s);
    put("pair", s);
    buf[s / 2] ^= 0x5A;
    put("pair", s);
    bytes += 2 * s, full += 2 * s;
  }
  for (int u = 0; u < UNIQUE; u++) {
    int64_t s = freshSize();
    fill(next(), s);
    put("unique", s);
    bytes += s;
  }
  printf("files=%d groups=%d pairs=%d unique=%d bytes=%lld full_bytes=%lld wasted=%lld\n", made, GROUPS,
         PAIRS, UNIQUE, (long long)bytes, (long long)full, (long long)wasted);
  free(buf);
  return 0;
}
