/* bench-bare CHUNK SOURCE OFFSET LENGTH DEST: the reference as a process of its own, started
   as the loader is: the zlib stream of LENGTH bytes at OFFSET of SOURCE into a new file DEST,
   with buffers of CHUNK bytes. Exit 0 when the stream ended and its checksum held. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "bench/bare_loop.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: bench-bare CHUNK SOURCE OFFSET LENGTH DEST\n");
    return 2;
  }
  size_t chunk = strtoul(argv[1], NULL, 10);
  int src = open(argv[2], O_RDONLY | O_CLOEXEC);
  int dst = open(argv[5], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (chunk == 0 || src < 0 || dst < 0 || lseek(src, strtoll(argv[3], NULL, 10), SEEK_SET) < 0) {
    perror("bench-bare");
    return 1;
  }
  uint32_t adler;
  uint64_t produced;
  const char* failure = BareInflate(src, strtoull(argv[4], NULL, 10), dst, chunk, &adler, &produced);
  if (close(dst) != 0 && failure == NULL) failure = "close failed";
  if (failure != NULL) {
    fprintf(stderr, "bench-bare: %s\n", failure);
    return 1;
  }
  return 0;
}
