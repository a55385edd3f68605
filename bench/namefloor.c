// The floor of a name search: every "name" of a scan file of the terminal tools' JSON form copied
// into one buffer (each followed by a NUL), then memmem over it for a text found nowhere. Prints
// the names, their bytes and the CPU milliseconds per million names (median of 9 passes).
// Usage: namefloor scan.json [TEXT]
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int cmp(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  if (argc < 2) return fprintf(stderr, "usage: namefloor scan.json [TEXT]\n"), 2;
  const char* text = argc > 2 ? argv[2] : "qzxj";
  FILE* f = fopen(argv[1], "rb");
  if (!f) return perror(argv[1]), 1;
  fseek(f, 0, SEEK_END);
  const long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* json = malloc((size_t)size + 1);
  char* names = malloc((size_t)size + 1);
  if (!json || !names || fread(json, 1, (size_t)size, f) != (size_t)size) return fprintf(stderr, "cannot read\n"), 1;
  json[size] = 0;
  size_t used = 0, count = 0;
  for (char* p = json; (p = strstr(p, "\"name\":\"")) != NULL;) {
    p += 8;
    char* end = strchr(p, '"');
    if (!end) break;
    memcpy(names + used, p, (size_t)(end - p));
    used += (size_t)(end - p);
    names[used++] = 0;
    ++count;
    p = end + 1;
  }
  double ms[9];
  for (int r = 0; r < 9; ++r) {
    const clock_t c0 = clock();
    size_t hits = 0;
    for (const char* p = names; (p = memmem(p, used - (size_t)(p - names), text, strlen(text))) != NULL; ++p) ++hits;
    ms[r] = 1000.0 * (double)(clock() - c0) / CLOCKS_PER_SEC;
    if (hits == (size_t)-1) return 1;
  }
  qsort(ms, 9, sizeof *ms, cmp);
  printf("%zu names, %zu bytes: memmem \"%s\" %.2f ms CPU, %.2f ms per million names\n", count, used, text, ms[4],
         ms[4] / (double)count * 1e6);
  return 0;
}
