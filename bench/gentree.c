// gentree: builds a synthetic tree for the benchmark.
//
//   gentree ROOT FILES DIRS [SEED [SHAPE]]
//
// ROOT must not exist yet. Creates DIRS folders below ROOT (nested at various
// depths), FILES regular files spread unevenly over ROOT and those folders,
// then FILES/750 extra hard-link names and FILES/1000 symbolic links.
// SHAPE "mixed" makes a tree unlike that one: odd and non-ASCII names (spaces,
// quotes, UTF-8 in several scripts, bytes that are not UTF-8, long names),
// uneven depth (half the folders in long chains, up to 100 deep), and
// FILES/20 hard-link names and FILES/20 symbolic links.
// Sizes are log-uniform: most files 1 B..64 KiB, a few 64 KiB..16 MiB, ~1%
// empty. Files up to REAL_MAX bytes get real bytes (so they occupy blocks);
// bigger ones are sparse (ftruncate), a quarter of them with one real 4 KiB
// block at the start. Prints a one-line manifest on stdout.
// Deterministic for a given (FILES, DIRS, SEED).
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define REAL_MAX 8192            // files up to this size are written for real
#define MAX_DEPTH 32
#define MIXED_MAX_DEPTH 100

static int mixed;  // the "mixed" shape

static uint64_t rng_state;
static uint64_t rnd(void) {  // xorshift64*
  rng_state ^= rng_state >> 12;
  rng_state ^= rng_state << 25;
  rng_state ^= rng_state >> 27;
  return rng_state * 2685821657736338717ULL;
}
static double rnd01(void) { return (double)(rnd() >> 11) * (1.0 / 9007199254740992.0); }
static uint64_t rndn(uint64_t n) { return n ? rnd() % n : 0; }

static void die(const char *what, const char *arg) {
  fprintf(stderr, "gentree: %s %s: %s\n", what, arg ? arg : "", strerror(errno));
  exit(1);
}

static void *xmalloc(size_t n) {
  void *p = calloc(1, n ? n : 1);
  if (!p) die("out of memory", NULL);
  return p;
}

static const char *const exts[] = {".txt", ".log", ".jpg", ".png", ".c", ".h", ".o", ".json",
                                   ".mp4", ".bin", ".pdf", ".gz", ".py", ".html", "", ".dat"};

// Odd names of the mixed shape; each takes the id once.
static const char *const odd_names[] = {
    "caf\xc3\xa9 cr\xc3\xa8me %llu",                       // Latin accents
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe5\x90\x8d\xe5\x89\x8d_%llu",  // Japanese
    "\xd0\xb4\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5 %llu",           // Cyrillic
    "emoji \xf0\x9f\x93\x81\xf0\x9f\x98\x80 %llu",               // four-byte UTF-8
    "not utf8 \xff\xfe\xc3 %llu",                         // bytes that are not UTF-8
    "quotes \"double\" 'single' & <angle> %llu",
    "  leading and trailing spaces %llu  ",
    "-dash.hidden.tar.gz.%llu",
    "UPPER lower MiXeD %llu",
    "%llu_a_long_name_that_goes_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_"
    "and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on_and_on.txt",
};
#define ODD_NAMES (sizeof odd_names / sizeof odd_names[0])

static void file_name(char *buf, size_t n, uint64_t id) {
  // Deterministic from the id, so hard links can find their targets again.
  uint64_t h = id * 0x9E3779B97F4A7C15ULL;
  const char *ext = exts[(h >> 20) & 15];
  if (mixed && ((h >> 36) & 3) == 0) {
    snprintf(buf, n, odd_names[(h >> 44) % ODD_NAMES], (unsigned long long)id);
    return;
  }
  if (((h >> 40) & 7) == 0)
    snprintf(buf, n, "a_somewhat_longer_file_name_%llu%s", (unsigned long long)id, ext);
  else
    snprintf(buf, n, "f%llu%s", (unsigned long long)id, ext);
}

static int64_t file_size(void) {
  double r = rnd01();
  if (r < 0.01) return 0;
  if (r < 0.012) return (int64_t)exp(log(65536.0) + rnd01() * log(256.0));  // 64 KiB..16 MiB
  return (int64_t)exp(rnd01() * log(65536.0));                                // 1 B..64 KiB
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: gentree ROOT FILES DIRS [SEED [SHAPE]]\n");
    return 2;
  }
  if (argc > 5) {
    if (strcmp(argv[5], "mixed") == 0) {
      mixed = 1;
    } else if (strcmp(argv[5], "plain") != 0) {
      fprintf(stderr, "gentree: unknown shape %s (plain or mixed)\n", argv[5]);
      return 2;
    }
  }
  const unsigned max_depth = mixed ? MIXED_MAX_DEPTH : MAX_DEPTH;
  const char *root = argv[1];
  uint64_t nfiles = strtoull(argv[2], NULL, 10);
  uint64_t ndirs = strtoull(argv[3], NULL, 10);
  rng_state = (argc > 4 ? strtoull(argv[4], NULL, 10) : 1) * 0x2545F4914F6CDD1DULL + 88172645463325252ULL;
  if (!rng_state) rng_state = 1;

  char absroot[4096];
  if (mkdir(root, 0755) != 0) die("mkdir", root);
  if (!realpath(root, absroot)) die("realpath", root);
  int rootfd = open(absroot, O_RDONLY | O_DIRECTORY);
  if (rootfd < 0) die("open", absroot);

  // Folder 0 is ROOT itself; folders 1..ndirs are created below it.
  uint64_t nf = ndirs + 1;
  uint32_t *parent = xmalloc(nf * sizeof *parent);
  uint16_t *depth = xmalloc(nf * sizeof *depth);
  char **path = xmalloc(nf * sizeof *path);  // relative to ROOT ("." for ROOT)
  path[0] = strdup(".");
  uint64_t maxdepth = 0, sumdepth = 0;
  char buf[16384];
  for (uint64_t i = 1; i < nf; i++) {
    // Most attach anywhere (bushy, shallow), the rest to one of the last
    // few folders made (chains, deep). Depth is capped.
    uint64_t p;
    if (rnd01() < (mixed ? 0.5 : 0.8) || i < 16)
      p = rndn(i);
    else if (mixed)
      p = i - 1 - rndn(3);
    else
      p = i - 1 - rndn(12);
    if (depth[p] >= max_depth) p = rndn(i < 64 ? i : 64);
    parent[i] = (uint32_t)p;
    depth[i] = (uint16_t)(depth[p] + 1);
    if (depth[i] > maxdepth) maxdepth = depth[i];
    sumdepth += depth[i];
    const char *style = (i % 7 == 0) ? "Folder with spaces %llu" : (i % 3 == 0) ? "dir_%llu" : "d%llu";
    if (mixed && i % 5 == 0) style = odd_names[(i / 5) % (ODD_NAMES - 1)];  // not the long one: paths stay short enough
    char name[256];
    snprintf(name, sizeof name, style, (unsigned long long)i);
    if (p == 0)
      snprintf(buf, sizeof buf, "%s", name);
    else
      snprintf(buf, sizeof buf, "%s/%s", path[p], name);
    path[i] = strdup(buf);
    if (mkdirat(rootfd, path[i], 0755) != 0) die("mkdir", path[i]);
  }

  // Spread files unevenly: 5% of folders stay empty, 2% are "hot" and get
  // a third of all files, the rest is uniform.
  uint64_t *count = xmalloc(nf * sizeof *count);
  uint64_t nhot = nf / 50 ? nf / 50 : 1;
  for (uint64_t k = 0; k < nfiles; k++) {
    uint64_t f;
    if (rnd01() < 0.33) {
      f = (rndn(nhot) * 50 + 7) % nf;
    } else {
      do f = rndn(nf);
      while (f % 20 == 3 && nf > 20);
    }
    count[f]++;
  }

  static char data[1 << 16];
  for (size_t k = 0; k < sizeof data; k++) data[k] = (char)('a' + k % 26);
  if (sizeof data <= REAL_MAX) die("bad REAL_MAX", NULL);

  uint64_t *start = xmalloc(nf * sizeof *start);
  uint64_t id = 0, apparent = 0, realfiles = 0, sparsefiles = 0;
  for (uint64_t f = 0; f < nf; f++) {
    start[f] = id;
    if (!count[f]) continue;
    int dfd = openat(rootfd, path[f], O_RDONLY | O_DIRECTORY);
    if (dfd < 0) die("open", path[f]);
    for (uint64_t k = 0; k < count[f]; k++, id++) {
      char name[128];
      file_name(name, sizeof name, id);
      int64_t size = file_size();
      int fd = openat(dfd, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) die("create", name);
      if (size <= REAL_MAX) {
        if (size > 0 && write(fd, data, (size_t)size) != size) die("write", name);
        realfiles++;
      } else {
        if (rndn(4) == 0 && pwrite(fd, data, 4096, 0) != 4096) die("write", name);
        if (ftruncate(fd, size) != 0) die("truncate", name);
        sparsefiles++;
      }
      apparent += (uint64_t)size;
      close(fd);
    }
    close(dfd);
  }

  // Hard links: half in the same folder as their target, half elsewhere.
  uint64_t nlinks = nfiles / (mixed ? 20 : 750), nsyms = nfiles / (mixed ? 20 : 1000), made_links = 0, made_syms = 0;
  for (uint64_t k = 0; k < nlinks && nfiles; k++) {
    uint64_t f;
    do f = rndn(nf);
    while (!count[f]);
    uint64_t target = start[f] + rndn(count[f]);
    uint64_t g = (k & 1) ? rndn(nf) : f;
    char tname[128], src[8192], dst[8192];
    file_name(tname, sizeof tname, target);
    snprintf(src, sizeof src, "%s/%s", path[f], tname);
    snprintf(dst, sizeof dst, "%s/hardlink_%llu_%s", path[g], (unsigned long long)k, tname);
    if (linkat(rootfd, src, rootfd, dst, 0) != 0) die("link", dst);
    made_links++;
  }

  // Symbolic links: to files (relative, same folder; absolute, elsewhere),
  // to folders (absolute; relative to an ancestor), and a few dangling.
  for (uint64_t k = 0; k < nsyms; k++) {
    uint64_t f = rndn(nf), kind = k % 10;
    char target[8192], at[8192], tname[128];
    if (kind < 2 && count[f]) {
      file_name(tname, sizeof tname, start[f] + rndn(count[f]));
      snprintf(target, sizeof target, "%s", tname);
      snprintf(at, sizeof at, "%s/symlink_%llu", path[f], (unsigned long long)k);
    } else if (kind < 4) {
      uint64_t g;
      do g = rndn(nf);
      while (!count[g]);
      file_name(tname, sizeof tname, start[g] + rndn(count[g]));
      snprintf(target, sizeof target, "%s/%s/%s", absroot, path[g], tname);
      snprintf(at, sizeof at, "%s/symlink_%llu", path[f], (unsigned long long)k);
    } else if (kind < 7) {
      uint64_t g = rndn(nf);
      snprintf(target, sizeof target, "%s/%s", absroot, path[g]);
      snprintf(at, sizeof at, "%s/symlink_dir_%llu", path[f], (unsigned long long)k);
    } else if (kind < 9) {
      snprintf(target, sizeof target, "%s", f ? ".." : ".");  // a loop, for walkers that follow links
      snprintf(at, sizeof at, "%s/symlink_up_%llu", path[f], (unsigned long long)k);
    } else {
      snprintf(target, sizeof target, "does_not_exist_%llu", (unsigned long long)k);
      snprintf(at, sizeof at, "%s/symlink_dangling_%llu", path[f], (unsigned long long)k);
    }
    if (symlinkat(target, rootfd, at) != 0) die("symlink", at);
    made_syms++;
  }

  printf("files=%llu dirs=%llu hardlinks=%llu symlinks=%llu apparent=%llu real_files=%llu "
         "sparse_files=%llu max_depth=%llu mean_depth=%.1f\n",
         (unsigned long long)nfiles, (unsigned long long)ndirs, (unsigned long long)made_links,
         (unsigned long long)made_syms, (unsigned long long)apparent, (unsigned long long)realfiles,
         (unsigned long long)sparsefiles, (unsigned long long)maxdepth,
         ndirs ? (double)sumdepth / (double)ndirs : 0.0);
  return 0;
}
