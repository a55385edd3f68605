// A scan file as a disk of FILES files would give it, in the terminal tools' JSON form (which
// ncdu -f, gdu -f and our import all read), written to standard output:
//   folders of 5-50 entries, a few of 10,000-100,000 files; names of 8-40 bytes, some not ASCII;
//   sizes log-normal (median about 8 KiB); some hard links (a second name elsewhere); modification
//   times over ten years. The same arguments give the same file.
// Usage: genscan FILES [SEED] > scan.json
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint64_t state;
static uint64_t next(void) {  // splitmix64
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
static uint64_t below(uint64_t n) { return next() % n; }
static double unit(void) { return (double)(next() >> 11) / 9007199254740992.0; }

static const int64_t now = 1765000000;  // December 2025
static uint64_t files, wanted, inodes = 1000;
static uint64_t pendingLink;  // an inode whose second name is still to come; 0 when none

static const char* const exts[] = {".jpg", ".JPG", ".png", ".txt", ".log", ".mp4", ".pdf", ".docx", ".so",
                                   ".h",   ".c",   ".json", ".tar.gz", ".iso", ".dll", "",    ".mp3", ".py"};
static const char* const wide[] = {"\xc3\xa9", "\xc3\xbc", "\xc3\x85", "\xe6\x97\xa5\xe6\x9c\xac", "\xd0\xa4",
                                   "\xe2\x84\xaa"};

// A name of 8-40 bytes: letters, digits, spaces and underscores, an extension, now and then a
// character of several bytes.
static void name(char* out, int folder) {
  static const char alnum[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_ -";
  const char* ext = folder ? "" : exts[below(sizeof exts / sizeof *exts)];
  const size_t want = 8 + below(33);
  const int wideOnes = below(20) == 0;  // one name in twenty holds characters of several bytes
  size_t n = 0;
  while (n + strlen(ext) < want) {
    if (wideOnes && below(6) == 0) {
      const char* w = wide[below(sizeof wide / sizeof *wide)];
      memcpy(out + n, w, strlen(w));
      n += strlen(w);
    } else {
      out[n++] = alnum[below(sizeof alnum - 1)];
    }
  }
  strcpy(out + n, ext);
}

static void file(void) {
  char nm[64];
  name(nm, 0);
  const double mu = 9.0, sigma = 2.5;
  const double z = sqrt(-2.0 * log(1.0 - unit())) * cos(6.283185307179586 * unit());
  double s = exp(mu + sigma * z);
  if (s > 1e12) s = 1e12;
  const int64_t size = (int64_t)s;
  const int64_t alloc = (size + 4095) / 4096 * 4096;
  const int64_t mtime = now - (int64_t)below(10ull * 365 * 86400);
  printf(",\n{\"name\":\"%s\",\"asize\":%lld,\"dsize\":%lld,\"mtime\":%lld", nm, (long long)size,
         (long long)alloc, (long long)mtime);
  if (pendingLink && below(50) == 0) {
    printf(",\"ino\":%llu,\"nlink\":2,\"hlnkc\":true", (unsigned long long)pendingLink);
    pendingLink = 0;
  } else if (!pendingLink && below(400) == 0) {
    pendingLink = ++inodes;
    printf(",\"ino\":%llu,\"nlink\":2,\"hlnkc\":true", (unsigned long long)pendingLink);
  }
  putchar('}');
  ++files;
}

// A folder and what lies below it, `depth` levels down.
static void folder(int depth) {
  char nm[64];
  name(nm, 1);
  printf(",\n[{\"name\":\"%s\",\"asize\":4096,\"dsize\":4096,\"mtime\":%lld}", nm,
         (long long)(now - (int64_t)below(10ull * 365 * 86400)));
  uint64_t entries = 5 + below(46);
  if (below(20000) == 0) entries = 10000 + below(90001);  // the odd folder of very many files
  const uint64_t subs = depth < 9 ? below(4) : 0;
  for (uint64_t k = 0; k + subs < entries && files < wanted; ++k) file();
  for (uint64_t k = 0; k < subs && files < wanted; ++k) folder(depth + 1);
  putchar(']');
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: genscan FILES [SEED] > scan.json\n");
    return 2;
  }
  wanted = strtoull(argv[1], NULL, 10);
  state = argc > 2 ? strtoull(argv[2], NULL, 10) : 1;
  static char buf[1 << 20];
  setvbuf(stdout, buf, _IOFBF, sizeof buf);
  printf("[1,2,{\"progname\":\"genscan\",\"progver\":\"1\",\"timestamp\":%lld},\n", (long long)now);
  printf("[{\"name\":\"/bench/scan\",\"asize\":4096,\"dsize\":4096,\"mtime\":%lld}", (long long)now);
  while (files < wanted) folder(1);
  printf("]]\n");
  return fflush(stdout) == 0 ? 0 : 1;
}
