// The temporary file on POSIX. A name in a shared folder could be taken over by another user
// between creating the file and running it, so the file lives in a folder of its own that only
// this user can enter (mode 0700, made fresh by mkdtemp), is created exclusively without
// following a link, and is readable, writable and runnable by its owner only. Deleting the file
// removes that folder as well.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/posix/posix_fd.h"
#include "host/posix/posix_host.h"
#include "host/posix/posix_signals.h"

namespace {

// $TMPDIR when it names an absolute path, else /tmp; without trailing slashes ("/" gives "").
void TempBase(const char*& base, size_t& len) {
  base = ::getenv("TMPDIR");
  if (base == nullptr || base[0] != '/') base = "/tmp";
  len = strlen(base);
  while (len > 0 && base[len - 1] == '/') --len;
}

// Makes the file inside the fresh folder; false when it could not be made (nothing is left
// inside the folder then).
bool CreateInside(const char* folder, const char* name) {
  TFd dir(::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.Get() < 0) return false;
  // The umask may have taken bits the owner needs; no one else gets any.
  if (::fchmod(dir.Get(), 0700) != 0) return false;
  TFd file(::openat(dir.Get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (file.Get() < 0) return false;
  if (::fchmod(file.Get(), 0700) != 0) {
    ::unlinkat(dir.Get(), name, 0);
    return false;
  }
  return true;
}

}  // namespace

unsigned TPosixHost::CreateTempFile(const char* Prefix, char* Buffer) {
  const char* base;
  size_t baseLen;
  TempBase(base, baseLen);

  // "<base>/<Prefix>XXXXXX/<Prefix>NNNN.tmp"; a path that does not fit is a failure, never cut.
  char name[32];
  int nameLen = ::snprintf(name, sizeof name, "%s%04X.tmp", Prefix, static_cast<unsigned>(::getpid()) & 0xFFFFu);
  if (nameLen < 0 || static_cast<size_t>(nameLen) >= sizeof name) return 0;
  size_t prefixLen = strlen(Prefix);
  size_t folderLen = baseLen + 1 + prefixLen + 6;
  if (folderLen + 1 + static_cast<size_t>(nameLen) > TShortString::Capacity) return 0;

  char folder[CTextBufferSize];
  memcpy(folder, base, baseLen);
  folder[baseLen] = '/';
  memcpy(folder + baseLen + 1, Prefix, prefixLen);
  memcpy(folder + baseLen + 1 + prefixLen, "XXXXXX", 7);

  // A signal in the middle finds either nothing or the whole file guarded.
  TSignalsHeld held;
  if (::mkdtemp(folder) == nullptr) return 0;
  char path[CTextBufferSize];
  memcpy(path, folder, folderLen);
  path[folderLen] = '/';
  memcpy(path + folderLen + 1, name, static_cast<size_t>(nameLen) + 1);
  if (!CreateInside(folder, name) || !GuardPaths(path, folder, TSignalEnd::ExitCode)) {
    ::unlink(path);
    ::rmdir(folder);
    return 0;
  }
  memcpy(Buffer, path, strlen(path) + 1);
  return 1;
}

bool TPosixHost::DeleteByName(const char* Name) {
  if (!IsGuardedFile(Name)) return ::unlink(Name) == 0;
  TSignalsHeld held;
  bool gone = ::unlink(Name) == 0;
  // Left in place if the setup program put something of its own beside its file.
  ::rmdir(GuardedFolder());
  ReleaseGuard();
  return gone;
}
