// A stand-in setup program for the end-to-end tests, carried in the distribution files they
// build. It records what it was given and ends as told, through its environment (which the
// loader passes on):
//   RECORD_FILE  where to record; written whole under another name, then renamed into place,
//                so that a file present is a file complete
//   SETUP_EXIT   its exit code (default 0)
//   RECORD_STATUS  where to write, before anything else, its SigIgn and SigBlk lines of
//                /proc/self/status and one line "fd N TARGET" for each descriptor above 2
//   SETUP_MODE   "wait-term": after recording, wait for SIGTERM, then exit with SETUP_EXIT;
//                "wait": after recording, wait with SIGTERM at its default action;
//                "kill": after recording, end by SIGUSR1
// The record is a run of NUL-terminated texts: what stat says of argv[0] ("mode=700" with the
// permission bits in octal, "missing", or "not-a-file"), then every element of argv.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

volatile sig_atomic_t Terminated = 0;

void OnTerm(int) { Terminated = 1; }

bool WriteAll(int fd, const char* text, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, text, len);
    if (n <= 0) return false;
    text += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

bool Record(const char* path, int argc, char** argv) {
  char self[64];
  struct stat st;
  if (stat(argv[0], &st) != 0) {
    snprintf(self, sizeof self, "missing");
  } else if (!S_ISREG(st.st_mode)) {
    snprintf(self, sizeof self, "not-a-file");
  } else {
    snprintf(self, sizeof self, "mode=%o", static_cast<unsigned>(st.st_mode & 07777));
  }
  char partial[4096];
  snprintf(partial, sizeof partial, "%s.partial", path);
  int fd = open(partial, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, self, strlen(self) + 1);
  for (int i = 0; ok && i < argc; ++i) ok = WriteAll(fd, argv[i], strlen(argv[i]) + 1);
  ok = close(fd) == 0 && ok;
  return ok && rename(partial, path) == 0;
}

// What it was started with: its signals, its descriptors beyond the standard streams (with
// their access), and the file the loader handed over.
void RecordStatus(const char* path) {
  std::string text;
  char fdPath[64], target[4096];
  for (int fd = 3; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) < 0) continue;
    snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(fdPath, target, sizeof target - 1);
    target[n < 0 ? 0 : n] = '\0';
    const int flags = fcntl(fd, F_GETFL);
    const char* access = (flags & O_ACCMODE) == O_RDONLY ? "read-only" : "writable";
    text += "fd " + std::to_string(fd) + " " + target + " " + access + "\n";
  }
  if (const char* handed = getenv("SETUP_LOADER_FILE_HANDLE")) text += std::string("handed over ") + handed + "\n";
  int status = open("/proc/self/status", O_RDONLY);
  std::string all;
  char buf[4096];
  for (ssize_t n; status >= 0 && (n = read(status, buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(n));
  if (status >= 0) close(status);
  for (const char* key : {"SigBlk:", "SigIgn:"}) {
    size_t at = all.find(std::string("\n") + key);
    if (at != std::string::npos) text += all.substr(at + 1, all.find('\n', at + 1) - at);
  }
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    WriteAll(fd, text.data(), text.size());
    close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* status = getenv("RECORD_STATUS")) RecordStatus(status);
  const char* record = getenv("RECORD_FILE");
  const char* exitText = getenv("SETUP_EXIT");
  const char* mode = getenv("SETUP_MODE");
  int code = exitText != nullptr ? atoi(exitText) : 0;
  bool waitTerm = mode != nullptr && strcmp(mode, "wait-term") == 0;
  bool wait = waitTerm || (mode != nullptr && strcmp(mode, "wait") == 0);

  // SIGTERM is caught, and held back until the record is in place.
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  if (waitTerm) {
    struct sigaction act;
    memset(&act, 0, sizeof act);
    act.sa_handler = OnTerm;
    sigaction(SIGTERM, &act, nullptr);
    sigprocmask(SIG_BLOCK, &term, &before);
  }
  if (record != nullptr && !Record(record, argc, argv)) return 120;

  if (mode != nullptr && strcmp(mode, "kill") == 0) raise(SIGUSR1);
  if (wait) {
    // A test that never sends its signal still ends (SIGALRM, 142).
    alarm(20);
    if (waitTerm) {
      while (!Terminated) sigsuspend(&before);
    } else {
      for (;;) pause();
    }
  }
  return code;
}
