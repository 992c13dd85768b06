#include "host/posix/posix_temp_sweep.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_fd.h"

namespace {

bool IsAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// prefix, then count characters that pass test, then tail.
bool Named(const char* name, const char* prefix, int count, bool (*test)(char), const char* tail) {
  const size_t n = strlen(prefix);
  if (strncmp(name, prefix, n) != 0) return false;
  name += n;
  for (int i = 0; i < count; ++i)
    if (!test(*name++)) return false;
  return strcmp(name, tail) == 0;
}

// Calls each with every entry of the folder open as fd but "." and "..", until it returns
// false; false when it did, or the folder could not be read.
template <class TEach>
bool EachEntry(int fd, TEach&& each) {
  TFd own(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!own.IsOpen()) return false;
  DIR* dir = ::fdopendir(own.Get());
  if (dir == nullptr) return false;
  own.Release();
  bool all = true;
  while (struct dirent* e = ::readdir(dir)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    if (!each(e->d_name)) {
      all = false;
      break;
    }
  }
  ::closedir(dir);
  return all;
}

// Whether the folder open as fd holds only what a run of the loader leaves in it.
bool HoldsOnlyRunFiles(int fd, const char* prefix) {
  return EachEntry(fd, [&](const char* name) {
    struct stat st;
    return Named(name, prefix, 4, IsUpperHex, ".tmp") && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  });
}

void SweepOne(int base, const char* name, const char* prefix) {
  struct stat named;
  if (::fstatat(base, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(named.st_mode) ||
      named.st_uid != ::geteuid() || (named.st_mode & 07777) != 0700)
    return;
  TFd folder(::openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.IsOpen() || !StillNamed(base, name, folder.Get())) return;
  // A living run holds it; so does another run's sweep of it.
  if (LockFolder(folder.Get()) != TFolderLock::Held) return;
  // Removed or replaced between the look and the lock: not the folder looked at.
  if (!StillNamed(base, name, folder.Get()) || !HoldsOnlyRunFiles(folder.Get(), prefix)) return;
  EachEntry(folder.Get(), [&](const char* entry) {
    ::unlinkat(folder.Get(), entry, 0);
    return true;
  });
  if (StillNamed(base, name, folder.Get())) ::unlinkat(base, name, AT_REMOVEDIR);
}

}  // namespace

TFolderLock LockFolder(int Fd) {
  int rc;
  do {
    rc = ::flock(Fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return TFolderLock::Held;
  return errno == EWOULDBLOCK ? TFolderLock::Taken : TFolderLock::NoLocks;
}

bool StillNamed(int Base, const char* Name, int Fd) {
  struct stat named, held;
  return ::fstatat(Base, Name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(Fd, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino && held.st_nlink > 0;
}

void SweepLeftFolders(int Base, const char* Prefix) {
  // The names first, then each one: nothing is removed while the folder is being read.
  constexpr int Most = 128;
  char names[Most][32];
  int count = 0;
  EachEntry(Base, [&](const char* name) {
    if (Named(name, Prefix, RunFolderLetters, IsAlnum, "") && strlen(name) < sizeof names[0])
      strcpy(names[count++], name);
    return count < Most;
  });
  for (int i = 0; i < count; ++i) SweepOne(Base, names[i], Prefix);
}
