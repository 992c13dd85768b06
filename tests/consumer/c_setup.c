/* A setup program on the setup programs' library, in C: the README's example. It prints the
 * application's name, the size of every data block behind the setup header, and the first
 * bytes of the file-data area. */
#include <stdio.h>

#include "setup_program/setup_program.h"

static int count_bytes(void* context, const void* data, size_t size) {
  (void)data;
  *(size_t*)context += size;
  return 0; /* go on */
}

int main(int argc, char** argv) {
  setup_program_file* file;
  char message[512];
  if (setup_program_open_ex(argc, (const char* const*)argv, &file, message, sizeof message) != SETUP_PROGRAM_OK) {
    fprintf(stderr, "setup: %s\n", message);
    return 3;
  }
  printf("installing %s\n", setup_program_header_string(file, 0, NULL));

  setup_program_block block;
  int rc;
  while ((rc = setup_program_next_block(file, &block)) == SETUP_PROGRAM_OK && block.present) {
    size_t size = 0;
    rc = setup_program_read_block(file, count_bytes, &size); /* checked before it returns */
    if (rc != SETUP_PROGRAM_OK) break;
    printf("block of %zu bytes\n", size);
  }

  char head[16] = {0};
  size_t n = setup_program_file_data_size(file) < sizeof head - 1 ? setup_program_file_data_size(file) : sizeof head - 1;
  if (rc == SETUP_PROGRAM_OK) rc = setup_program_read_file_data(file, 0, head, n);
  if (rc == SETUP_PROGRAM_OK) printf("file data begins with \"%s\"\n", head);
  else fprintf(stderr, "setup: %s\n", setup_program_last_message(file));
  setup_program_close(file);
  return rc == SETUP_PROGRAM_OK ? 0 : 3;
}
