/* bench-spawn IN OUT ERR PROGRAM ARG...: runs PROGRAM (found in PATH when it has no slash)
   with its standard input from IN and its output and errors into OUT and ERR ("-": as they
   are), and prints "EXIT PEAK_KIB SECONDS": its exit code (128 + the signal's number for one
   that a signal ended), the peak resident memory of it and of every process it waited for,
   and the time from the start to the end.

   The peak that wait4 reports counts the memory of the process that started the program as it
   was before the exec: this small static program starts it, so that what is counted is the
   program's own. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int Redirect(const char* path, int fd, int flags) {
  if (strcmp(path, "-") == 0) return 0;
  int opened = open(path, flags, 0600);
  if (opened < 0 || dup2(opened, fd) < 0) return -1;
  return close(opened);
}

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: bench-spawn IN OUT ERR PROGRAM ARG...\n");
    return 2;
  }
  fflush(stdout);
  double start = Now();
  pid_t pid = fork();
  if (pid < 0) {
    perror("bench-spawn: fork");
    return 1;
  }
  if (pid == 0) {
    if (Redirect(argv[1], 0, O_RDONLY) != 0 || Redirect(argv[2], 1, O_WRONLY | O_CREAT | O_TRUNC) != 0 ||
        Redirect(argv[3], 2, O_WRONLY | O_CREAT | O_TRUNC) != 0)
      _exit(126);
    execvp(argv[4], argv + 4);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      perror("bench-spawn: wait4");
      return 1;
    }
  }
  double seconds = Now() - start;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("%d %ld %.6f\n", code, usage.ru_maxrss, seconds);
  return 0;
}
