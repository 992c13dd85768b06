// A stand-in for zenity and kdialog in the desktop dialog tests, found through a test PATH
// under either name. It records what it was given and ends as told, through its environment
// (which the loader passes on):
//   FAKE_DIALOG_RECORD  where to record; written whole under another name, then renamed into
//                       place, so that a file present is a file complete
//   FAKE_DIALOG_EXIT    its exit code (default 0)
//   FAKE_DIALOG_FEED    when set, it copies its standard input into this file until the input
//                       ends, as a progress dialog reads its percentages, before it goes on
//   FAKE_DIALOG_WAIT    when set, it waits for a signal after recording (SIGTERM at its default)
//   FAKE_DIALOG_UNREACHED  the names (zenity, kdialog, joined by commas) under which it cannot
//                       reach the display, which it tells when asked with --version alone
//                       (otherwise that ends with 0); --version records nothing
// The record is a run of NUL-terminated texts: "pid=N", what each of descriptors 0 to 2 names
// ("0=/dev/null"), "open=0,1,2" with every descriptor open, "mark=" and FAKE_DIALOG_MARK, then
// every element of argv.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Names(int fd) {
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  return n < 0 ? "closed" : std::string(target, static_cast<size_t>(n));
}

std::string OpenDescriptors() {
  std::string list;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return "?";
  std::vector<int> fds;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    int fd = atoi(e->d_name);
    if (fd != dirfd(d)) fds.push_back(fd);
  }
  closedir(d);
  std::sort(fds.begin(), fds.end());
  for (int fd : fds) {
    if (!list.empty()) list += ',';
    list += std::to_string(fd);
  }
  return list;
}

bool Record(const char* path, int argc, char** argv) {
  std::vector<std::string> items = {"pid=" + std::to_string(getpid())};
  for (int fd = 0; fd <= 2; ++fd) items.push_back(std::to_string(fd) + "=" + Names(fd));
  items.push_back("open=" + OpenDescriptors());
  const char* mark = getenv("FAKE_DIALOG_MARK");
  items.push_back(std::string("mark=") + (mark != nullptr ? mark : ""));
  for (int i = 0; i < argc; ++i) items.push_back(argv[i]);

  std::string partial = std::string(path) + ".partial";
  FILE* f = fopen(partial.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = true;
  for (const std::string& item : items) ok = ok && fwrite(item.c_str(), 1, item.size() + 1, f) == item.size() + 1;
  ok = fclose(f) == 0 && ok;
  return ok && rename(partial.c_str(), path) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Asked whether it can reach the display, as the loader asks before any box: it can unless
  // told otherwise, and then ends as the program it plays would (zenity with 1, kdialog by
  // SIGABRT). Nothing is recorded: the record is the dialog's.
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    const char* slash = strrchr(argv[0], '/');
    const std::string name = slash != nullptr ? slash + 1 : argv[0];
    const char* unreached = getenv("FAKE_DIALOG_UNREACHED");
    const std::string list = "," + std::string(unreached != nullptr ? unreached : "") + ",";
    if (list.find("," + name + ",") == std::string::npos) return 0;
    if (name == "kdialog") abort();
    return 1;
  }
  const char* record = getenv("FAKE_DIALOG_RECORD");
  const char* exitText = getenv("FAKE_DIALOG_EXIT");
  if (record != nullptr && !Record(record, argc, argv)) return 120;
  if (const char* feed = getenv("FAKE_DIALOG_FEED")) {
    int out = open(feed, O_WRONLY | O_CREAT | O_APPEND, 0600);
    char buf[512];
    ssize_t n;
    while ((n = read(STDIN_FILENO, buf, sizeof buf)) > 0)
      if (out < 0 || write(out, buf, static_cast<size_t>(n)) != n) return 121;
    if (out < 0 || close(out) != 0) return 121;
  }
  if (getenv("FAKE_DIALOG_WAIT") != nullptr) {
    // A test that never sends its signal still ends (SIGALRM).
    alarm(20);
    for (;;) pause();
  }
  return exitText != nullptr ? atoi(exitText) : 0;
}
