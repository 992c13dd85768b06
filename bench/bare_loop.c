#include "bench/bare_loop.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include "zlib.h"

static int WriteAll(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

const char* BareInflate(int Source, uint64_t Length, int Dest, size_t Chunk, uint32_t* Adler, uint64_t* Produced) {
  unsigned char* in = malloc(Chunk);
  unsigned char* out = malloc(Chunk);
  const char* failure = NULL;
  z_stream s = {0};
  int rc = Z_OK;
  uint64_t total = 0;
  if (in == NULL || out == NULL || inflateInit(&s) != Z_OK) {
    free(in), free(out);
    return "no memory";
  }
  while (rc != Z_STREAM_END && failure == NULL) {
    ssize_t n = read(Source, in, Length < Chunk ? (size_t)Length : Chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? "read failed" : "the stream ends early";
      break;
    }
    Length -= (uint64_t)n;
    s.next_in = in;
    s.avail_in = (uInt)n;
    do {
      s.next_out = out;
      s.avail_out = (uInt)Chunk;
      rc = inflate(&s, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) {
        failure = "inflate failed";
        break;
      }
      if (WriteAll(Dest, out, Chunk - s.avail_out) != 0) {
        failure = "write failed";
        break;
      }
      total += Chunk - s.avail_out;
    } while (s.avail_out == 0 && rc != Z_STREAM_END);
  }
  *Adler = (uint32_t)s.adler;
  *Produced = total;
  inflateEnd(&s);
  free(in);
  free(out);
  return failure;
}
