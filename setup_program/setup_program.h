/* The setup program's side of a distribution file, in C: for a setup program written in C, or
 * built with another compiler than the library's. The same reading as setup_file.h's C++
 * classes behind an opaque handle: the loader's command line, the distribution file it names
 * (the very one the loader checked, where the loader handed it over), the setup header, the
 * data blocks behind it and the file-data area. A signed Windows file reads exactly as an
 * unsigned one.
 *
 * Every function returns SETUP_PROGRAM_OK (0) or an error code; setup_program_error_text()
 * gives a code's text, and setup_program_last_message() the message of the last failure on a
 * file, naming what failed. A handle is used from one thread at a time, and one reading runs at
 * a time in a process.
 *
 *     setup_program_file* file;
 *     if (setup_program_open(argc, (const char* const*)argv, &file) != SETUP_PROGRAM_OK) ...
 *     printf("%s\n", setup_program_header_string(file, 0, NULL));   // the application's name
 *     while (setup_program_next_block(file, &block) == SETUP_PROGRAM_OK && block.present)
 *       setup_program_read_block(file, on_piece, context);
 *     setup_program_read_file_data(file, 0, buffer, size);
 *     setup_program_close(file);
 */
#ifndef SETUP_PROGRAM_H
#define SETUP_PROGRAM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The environment variable in which the loader hands over its own open, read-only file: a
 * descriptor number on POSIX, a HANDLE's value on Windows, in decimal. The loader sets it for
 * the setup program alone. */
#define SETUP_PROGRAM_HANDLE_VARIABLE "SETUP_LOADER_FILE_HANDLE"

/* The setup header's six strings; string 0 is the application's name. */
#define SETUP_PROGRAM_HEADER_STRINGS 6

enum {
  SETUP_PROGRAM_OK = 0,
  SETUP_PROGRAM_E_COMMAND_LINE = 1,     /* not the loader's command line */
  SETUP_PROGRAM_E_OPEN = 2,             /* the distribution file cannot be opened */
  SETUP_PROGRAM_E_NOT_DISTRIBUTION = 3, /* no distribution file, or not the one the command line describes */
  SETUP_PROGRAM_E_CORRUPT = 4,          /* the distribution file is damaged */
  SETUP_PROGRAM_E_IO = 5,               /* reading it failed */
  SETUP_PROGRAM_E_OUT_OF_MEMORY = 6,
  SETUP_PROGRAM_E_RANGE = 7,            /* a read past the end of the file-data area */
  SETUP_PROGRAM_E_STOPPED = 8,          /* the caller's callback asked to stop */
  SETUP_PROGRAM_E_TOO_LARGE = 9,        /* a block larger than the room given for it */
  SETUP_PROGRAM_E_ARGUMENT = 10         /* a null handle or pointer, or a call out of order */
};

/* The text of an error code (SETUP_PROGRAM_OK included); never null, valid for ever. */
const char* setup_program_error_text(int code);

typedef struct setup_program_file setup_program_file;

/* Parses argv as the loader gives it ("<program> /SL <file> <Offset0> <Offset1> ..."), opens
 * the distribution file, checks it as the loader does and reads the setup header. When the
 * loader handed over its own file (SETUP_PROGRAM_HANDLE_VARIABLE) and it is the file the command
 * line describes, that file is read, never the path. On success *file is the handle, to be
 * released with setup_program_close(); on a failure *file is null, and message (when not null)
 * receives the failure's message, cut to fit message_size bytes with its NUL. */
int setup_program_open(int argc, const char* const* argv, setup_program_file** file);
int setup_program_open_ex(int argc, const char* const* argv, setup_program_file** file, char* message,
                          size_t message_size);
/* Releases the handle and closes the file; null does nothing. */
void setup_program_close(setup_program_file* file);

/* The message of the last failure on file ("" when none); valid until the next call on it. */
const char* setup_program_last_message(const setup_program_file* file);

/* 1 when the loader's handed-over file is what is read, 0 when the path was opened. */
int setup_program_handed_over(const setup_program_file* file);

/* The command line: the distribution file's path, the two offsets, and the user's parameters
 * (those behind Offset1, each whole). Null for an index out of range. */
const char* setup_program_dist_path(const setup_program_file* file);
uint32_t setup_program_offset0(const setup_program_file* file);
uint32_t setup_program_offset1(const setup_program_file* file);
int setup_program_param_count(const setup_program_file* file);
const char* setup_program_param(const setup_program_file* file, int index);

/* Setup header string index (0 to 5), NUL-terminated; its length in bytes to *length when that
 * is not null (a string may hold NUL bytes). Null for an index out of range. */
const char* setup_program_header_string(const setup_program_file* file, int index, size_t* length);
/* The header's fixed part as stored (at most 38 bytes), its length to *length. */
const uint8_t* setup_program_header_fixed(const setup_program_file* file, size_t* length);
int setup_program_disable_startup_prompt(const setup_program_file* file);

/* A data block's header, as setup_program_next_block() found it. */
typedef struct setup_program_block {
  int present;     /* 0: the setup data has ended, and nothing else is set */
  uint32_t at;     /* its position in the file */
  uint32_t size;   /* the content's length */
  int stored;      /* 1: stored as it is; 0: compressed */
  uint32_t next_at; /* where the block behind it begins */
} setup_program_block;

/* Moves to the next data block behind the setup header (the first call finds the first one)
 * and checks its header. */
int setup_program_next_block(setup_program_file* file, setup_program_block* block);
/* Back to the first block behind the setup header. */
int setup_program_rewind_blocks(setup_program_file* file);
/* Receives the block's content in pieces of at most 32,000 bytes; returns 0 to go on, any
 * other value to stop (SETUP_PROGRAM_E_STOPPED). */
typedef int (*setup_program_sink)(void* context, const void* data, size_t size);
/* Reads the current block's content into sink, in bounded memory whatever its size, and
 * verifies it. What the sink got is only valid once this returned SETUP_PROGRAM_OK. */
int setup_program_read_block(setup_program_file* file, setup_program_sink sink, void* context);
/* The same into buffer, capacity bytes; SETUP_PROGRAM_E_TOO_LARGE, before anything is read,
 * when the content is longer. Its length to *size. */
int setup_program_read_block_into(setup_program_file* file, void* buffer, size_t capacity, size_t* size);

/* The file-data area: its size, and count bytes from position pos of it into buffer, never
 * past its end (SETUP_PROGRAM_E_RANGE, and nothing read). */
uint32_t setup_program_file_data_size(const setup_program_file* file);
int setup_program_read_file_data(setup_program_file* file, uint64_t pos, void* buffer, size_t count);

#ifdef __cplusplus
}
#endif

#endif
