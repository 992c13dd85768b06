// The temporary file on POSIX. A name in a shared folder could be taken over by another user
// between creating the file and running it. So $TMPDIR is trusted only when nobody but root and
// this user can change where its path leads; in it the file lives in a folder of its own that
// only this user can enter (mode 0700), is created exclusively without following a link, and is
// readable, writable and runnable by its owner only. Both folders and the file stay open from
// creation to removal: the file is written, started and removed through those descriptors, so
// that a name changed meanwhile changes nothing. Deleting the file removes that folder as well.
// The run holds a lock on its folder while it lives, and each run first removes the folders of
// earlier runs that nobody holds (posix_temp_sweep.h).
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "host/host.h"
#include "host/posix/posix_host.h"
#include "host/posix/posix_temp_sweep.h"
#include "platform/posix_signals.h"
#include "runtime/exceptions.h"
#include "runtime/format.h"

namespace {

// A mark no other temporary program of this process has had, whichever host made it.
uint32_t NextTempId() {
  static uint32_t last = 0;
  return ++last;
}

// $TMPDIR when it names an absolute path, else /tmp; without trailing slashes ("/" gives "").
void TempBase(const char*& base, size_t& len) {
  base = ::getenv("TMPDIR");
  if (base == nullptr || base[0] != '/') base = "/tmp";
  len = strlen(base);
  while (len > 0 && base[len - 1] == '/') --len;
}

// The failure of kind, concerning path: its last 255 characters, and whether it is longer.
void SayWhy(TTempFailure& failure, TTempFailureKind kind, const char* path) {
  size_t len = strlen(path);
  failure.Kind = kind;
  failure.FolderCut = len > TShortString::Capacity;
  failure.Folder = TShortString(std::string_view(path + (failure.FolderCut ? len - TShortString::Capacity : 0)));
}

// Whether nobody but root and this user can change what the entry leads to.
bool OwnedSafely(const struct stat& st) { return st.st_uid == 0 || st.st_uid == ::geteuid(); }
// Whether nobody but root and this user can rename or replace what the folder holds: others may
// add names to a sticky folder, but not take away or rename those of another.
bool FolderSafe(const struct stat& st) {
  return OwnedSafely(st) && ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// Finds the folder Path leads to one name at a time, each looked up in the folder before it held
// open, its links followed (at most MaxLinks), and checks every folder and link on the way: the
// folders that the path and its links pass through, each link itself, and the folder it leads to.
// Returns the folder's descriptor, or an empty one with the failure in `failure` (NotMade when
// the folder is missing or cannot be entered).
class TTrustedWalk {
 public:
  TFd Open(const char* path, TTempFailure& failure) {
    Failure = &failure;
    if (!Restart() || !Push(path, strlen(path))) return TFd();
    for (int links = 0; Left > 0;) {
      const char* name;
      size_t nameLen;
      NextName(name, nameLen);
      char entry[NAME_MAX + 1];
      if (nameLen == 0 || (nameLen == 1 && name[0] == '.')) continue;
      if (nameLen > NAME_MAX) return TFd();
      memcpy(entry, name, nameLen);
      entry[nameLen] = '\0';
      if (strcmp(entry, "..") == 0) {
        if (!Enter(entry)) return TFd();
        continue;
      }
      struct stat st;
      if (::fstatat(Dir.Get(), entry, &st, AT_SYMLINK_NOFOLLOW) != 0) return Missing();
      if (!S_ISLNK(st.st_mode)) {
        if (!Enter(entry)) return Missing();
        continue;
      }
      if (!OwnedSafely(st)) return Unsafe(entry);
      char target[PATH_MAX];
      ssize_t n = ::readlinkat(Dir.Get(), entry, target, sizeof target);
      if (n <= 0 || static_cast<size_t>(n) >= sizeof target || ++links > MaxLinks) return TFd();
      if (target[0] == '/' && !Restart()) return TFd();
      if (!Push(target, static_cast<size_t>(n))) return TFd();
    }
    return std::move(Dir);
  }

 private:
  static constexpr int MaxLinks = 40;

  // Back at the root.
  bool Restart() {
    Dir = TFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    Resolved[0] = '\0';
    return Dir.IsOpen() && Check();
  }

  // Into the folder `name` of the present one.
  bool Enter(const char* name) {
    TFd next(::openat(Dir.Get(), name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.IsOpen()) return false;
    Dir = std::move(next);
    if (strcmp(name, "..") == 0) {
      if (char* slash = strrchr(Resolved, '/')) *slash = '\0';
    } else if (strlen(Resolved) + 1 + strlen(name) < sizeof Resolved) {
      strcat(Resolved, "/");
      strcat(Resolved, name);
    }
    return Check();
  }

  bool Check() {
    struct stat st;
    if (::fstat(Dir.Get(), &st) != 0) return false;
    if (FolderSafe(st)) return true;
    SayWhy(*Failure, TTempFailureKind::FolderChangeable, Resolved[0] == '\0' ? "/" : Resolved);
    Dir = TFd();
    return false;
  }

  // A name on the way that is not there, or no folder: the folder asked for does not exist.
  // Any other failure is one the folder's path cannot explain, said as the system says it.
  TFd Missing() {
    const int err = errno;
    if (Failure->Kind != TTempFailureKind::NotMade) return TFd();
    if (err == ENOENT || err == ENOTDIR) {
      Failure->Kind = TTempFailureKind::FolderMissing;
    } else {
      Failure->Io = IoErrorFromErrno(err);
    }
    return TFd();
  }

  TFd Unsafe(const char* name) {
    char link[sizeof Resolved + NAME_MAX + 2];
    FormatBounded(link, sizeof link - 1, "%s/%s", {Resolved, name});
    SayWhy(*Failure, TTempFailureKind::LinkChangeable, link);
    return TFd();
  }

  // The names still to walk, in front of those left: text holds names joined by '/'.
  bool Push(const char* text, size_t len) {
    if (len + 1 + Left > sizeof Pending) return false;
    char* front = Pending + sizeof Pending - Left - len - 1;
    memcpy(front, text, len);
    front[len] = '/';
    Left += len + 1;
    return true;
  }

  void NextName(const char*& name, size_t& len) {
    name = Pending + sizeof Pending - Left;
    const char* slash = static_cast<const char*>(memchr(name, '/', Left));
    len = static_cast<size_t>(slash - name);
    Left -= len + 1;
  }

  TFd Dir;
  TTempFailure* Failure = nullptr;
  // The folder Dir holds, as resolved so far: for the reason only.
  char Resolved[PATH_MAX] = {};
  // The names still to walk sit at the end of Pending, Left bytes of it, each ended by '/'.
  char Pending[2 * PATH_MAX];
  size_t Left = 0;
};

// A folder name: Prefix and RunFolderLetters random letters and digits.
bool RandomName(const char* prefix, char* name, size_t size) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[RunFolderLetters];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return false;
  size_t n = strlen(prefix);
  if (n + sizeof random >= size) return false;
  memcpy(name, prefix, n);
  for (size_t i = 0; i < sizeof random; ++i) name[n++] = letters[random[i] % (sizeof letters - 1)];
  name[n] = '\0';
  return true;
}

// Whether the entry open as fd is this user's and nobody else's (mode 0700), into st. The
// umask may have taken bits the owner needs; they are given only then, and no one else gets any.
bool MadePrivate(int fd, struct stat& st) {
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 07777) == 0700) return true;
  return ::fchmod(fd, 0700) == 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 07777) == 0700;
}

}  // namespace

bool TPosixHost::CreateTempProgram(const char* Prefix, TTempProgram& Program, TTempFailure& Failure) {
  Failure = TTempFailure();
  const char* base;
  size_t baseLen;
  TempBase(base, baseLen);
  // What any failure concerns, unless it names another place.
  const std::string_view baseView(base, baseLen);
  Failure.FolderCut = baseLen > TShortString::Capacity;
  Failure.Folder = TShortString(baseView.substr(Failure.FolderCut ? baseLen - TShortString::Capacity : 0));
  // One at a time: the host holds one file.
  if (Temp.Id != 0) return false;

  // "<base>/<Prefix><RunFolderLetters random letters or digits>/<Prefix>NNNN.tmp"; a path that
  // does not fit is a failure, never cut.
  char fileName[sizeof Temp.FileName];
  const size_t prefixLen = strlen(Prefix);
  constexpr char Tail[] = "NNNN.tmp";
  if (prefixLen + sizeof Tail > sizeof fileName) return false;
  memcpy(fileName, Prefix, prefixLen);
  memcpy(fileName + prefixLen, Tail, sizeof Tail);
  // NNNN: the process number's low 16 bits, in four upper-case hexadecimal digits.
  const auto pid = static_cast<unsigned>(::getpid());
  for (int i = 0; i < 4; ++i) fileName[prefixLen + i] = "0123456789ABCDEF"[(pid >> (12 - 4 * i)) & 0xFu];
  const size_t nameLen = prefixLen + sizeof Tail - 1;
  if (baseLen + 1 + prefixLen + RunFolderLetters + 1 + nameLen > TShortString::Capacity) {
    char shown[PATH_MAX];
    const size_t shownLen = baseLen < sizeof shown ? baseLen : sizeof shown - 1;
    memcpy(shown, base, shownLen);
    shown[shownLen] = '\0';
    SayWhy(Failure, TTempFailureKind::FolderPathTooLong, shown);
    return false;
  }
  char basePath[CTextBufferSize];
  memcpy(basePath, base, baseLen);
  basePath[baseLen] = '\0';

  TTrustedWalk walk;
  TFd baseFd = walk.Open(baseLen == 0 ? "/" : basePath, Failure);
  if (!baseFd.IsOpen()) return false;

  // What runs ended by SIGKILL left here: the folders that no living run holds.
  SweepLeftFolders(baseFd.Get(), Prefix);

  // A signal in the middle finds either nothing or the whole file guarded.
  TSignalsHeld held;
  char folderName[sizeof Temp.FolderName];
  TFd folder;
  for (int attempt = 0; attempt < 100 && !folder.IsOpen(); ++attempt) {
    if (!RandomName(Prefix, folderName, sizeof folderName)) return false;
    if (::mkdirat(baseFd.Get(), folderName, 0700) != 0) {
      if (errno == EEXIST) continue;
      // A full disk, a read-only medium, a folder this user may not write: said as the system
      // says it, with the folder.
      Failure.Io = IoErrorFromErrno(errno);
      return false;
    }
    // Held from here to its removal: no other run's sweep takes it then. One that took it
    // between its making and this lock removes it (it is empty): another name then.
    folder = TFd(::openat(baseFd.Get(), folderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.IsOpen()) {
      if (errno == ENOENT) continue;
      Failure.Io = IoErrorFromErrno(errno);
      return false;
    }
    if (LockFolder(folder.Get()) == TFolderLock::Taken || !StillNamed(baseFd.Get(), folderName, folder.Get()))
      folder = TFd();
  }
  if (!folder.IsOpen()) return false;

  errno = 0;
  TFd write, read;
  struct stat st, readSt;
  bool ours = MadePrivate(folder.Get(), st);
  if (ours) {
    write = TFd(::openat(folder.Get(), fileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    // What is started later: the same file, opened read only (a program open for writing cannot
    // be started).
    ours = write.IsOpen() && MadePrivate(write.Get(), st);
    if (ours) read = TFd(::openat(folder.Get(), fileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    ours = ours && read.IsOpen() && ::fstat(read.Get(), &readSt) == 0 && readSt.st_dev == st.st_dev &&
           readSt.st_ino == st.st_ino;
  }
  if (!ours && errno != 0) Failure.Io = IoErrorFromErrno(errno);
  if (!ours || !GuardEntries(folder.Get(), fileName, baseFd.Get(), folderName, TSignalEnd::ExitCode)) {
    if (write.IsOpen()) ::unlinkat(folder.Get(), fileName, 0);
    ::unlinkat(baseFd.Get(), folderName, AT_REMOVEDIR);
    return false;
  }

  GuardClosesFirst(write.Get(), read.Get());
  // Its length was checked above.
  TShortString path(std::string_view(basePath, baseLen));
  path.Append('/').Append(folderName).Append('/').Append(fileName);
  Temp.Id = NextTempId();
  Temp.Base = std::move(baseFd);
  Temp.Folder = std::move(folder);
  Temp.Write = std::move(write);
  Temp.Read = std::move(read);
  memcpy(Temp.FolderName, folderName, sizeof folderName);
  memcpy(Temp.FileName, fileName, sizeof fileName);
  Program.Path = path;
  Program.Id = Temp.Id;
  return true;
}

TIoError TPosixHost::OpenTempWriter(TTempProgram& Program, TFileChannel& Writer) {
  if (!Holds(Program)) return IoFault(TIoCode::NotOpen);
  // Once the program has been started, the file is not written any more.
  if (!Temp.Write.IsOpen()) return IoFault(TIoCode::AccessDenied);
  TFd fd(::fcntl(Temp.Write.Get(), F_DUPFD_CLOEXEC, 0));
  if (!fd.IsOpen()) return IoErrorFromErrno(errno);
  // A new descriptor shares its position with the held one: it starts at the file's start.
  if (::lseek(fd.Get(), 0, SEEK_SET) != 0) return IoErrorFromErrno(errno);
  if (int err = EmptyForWriting(fd.Get()); err != 0) return IoErrorFromErrno(err);
  {
    TSignalsHeld held;
    GuardClosesFirst(Temp.Write.Get(), Temp.Read.Get(), fd.Get());
  }
  Writer = FileDevice.ChannelOf(std::move(fd));
  Writer.File = TFaultFile::TempFile;
  return IoOk();
}

bool TPosixHost::RemoveTempProgram(TTempProgram& Program) {
  if (!Holds(Program)) return false;
  TSignalsHeld held;
  // Closed first: a file system that keeps a removed file while it is open (FUSE, NFS) would
  // keep it, hidden, in the folder, which then could not go. The folder's own descriptor stays:
  // the removal goes by it.
  GuardClosesFirst(-1, -1);
  Temp.Write.Close();
  Temp.Read.Close();
  bool gone = ::unlinkat(Temp.Folder.Get(), Temp.FileName, 0) == 0;
  // Left in place if the setup program put something of its own beside its file, or when the
  // name is no longer that of the folder made.
  struct stat named, made;
  if (::fstatat(Temp.Base.Get(), Temp.FolderName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      ::fstat(Temp.Folder.Get(), &made) == 0 && named.st_dev == made.st_dev && named.st_ino == made.st_ino)
    ::unlinkat(Temp.Base.Get(), Temp.FolderName, AT_REMOVEDIR);
  ReleaseGuard();
  Temp = THeldTemp();
  Program = TTempProgram();
  return gone;
}
