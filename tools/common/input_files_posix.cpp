// The tools' inputs on POSIX: descriptors, *at() calls for each name, O_NOFOLLOW, and
// O_NONBLOCK so that an open never waits for a FIFO's writer; a link opened itself (O_PATH)
// where the system has it.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/common/input_files.h"

namespace tool_os {

namespace {

[[noreturn]] void Fail() {
  const int code = errno;
  throw EFileError(code, strerror(code));
}

TFileId IdOf(const struct stat& st) {
  TFileId id;
  id.Kind = S_ISREG(st.st_mode)   ? TEntryKind::File
            : S_ISDIR(st.st_mode) ? TEntryKind::Folder
            : S_ISLNK(st.st_mode) ? TEntryKind::Link
                                  : TEntryKind::Other;
  id.Device = st.st_dev;
  id.Inode = st.st_ino;
  id.Size = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  id.Mode = static_cast<uint16_t>(st.st_mode & 07777);
  return id;
}

// The descriptor's own entry; closes it and throws on failure.
TFileId IdOfOpen(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    throw EFileError(code, strerror(code));
  }
  return IdOf(st);
}

constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

void CloseOwned(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

bool EFileError::NotFollowed() const { return Code == ELOOP || Code == ENOTDIR; }

std::optional<TFileId> LookAt(const std::string& Path, bool Follow) {
  struct stat st;
  if ((Follow ? ::stat(Path.c_str(), &st) : ::lstat(Path.c_str(), &st)) == 0) return IdOf(st);
  if (errno == ENOENT) return std::nullopt;
  Fail();
}

TInputFile::TInputFile(int fd) : Fd(fd), Found(IdOfOpen(fd)) {}
TInputFile::~TInputFile() { CloseOwned(Fd); }
TInputFile::TInputFile(TInputFile&& Other) noexcept : Fd(Other.Fd), Found(Other.Found) { Other.Fd = -1; }
TInputFile& TInputFile::operator=(TInputFile&& Other) noexcept {
  if (this != &Other) {
    CloseOwned(Fd);
    Fd = Other.Fd;
    Found = Other.Found;
    Other.Fd = -1;
  }
  return *this;
}

TInputFile TInputFile::Open(const std::string& Path) {
  const int fd = ::open(Path.c_str(), ReadFlags);
  if (fd < 0) Fail();
  return TInputFile(fd);
}

size_t TInputFile::Read(uint8_t* Buffer, size_t Count) {
  for (;;) {
    const ssize_t n = ::read(Fd, Buffer, Count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) Fail();
  }
}

void TInputFile::ReadAt(uint64_t Pos, uint8_t* Buffer, size_t Count) {
  for (size_t done = 0; done < Count;) {
    const ssize_t n = ::pread(Fd, Buffer + done, Count - done, static_cast<off_t>(Pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail();
    if (n == 0) throw EFileError(0, "the file ends before " + std::to_string(Pos + Count) + " bytes");
    done += static_cast<size_t>(n);
  }
}

TFolder::TFolder(int fd) : Fd(fd), Found(IdOfOpen(fd)) {}
TFolder::~TFolder() { CloseOwned(Fd); }
TFolder::TFolder(TFolder&& Other) noexcept : Fd(Other.Fd), Found(Other.Found) { Other.Fd = -1; }
TFolder& TFolder::operator=(TFolder&& Other) noexcept {
  if (this != &Other) {
    CloseOwned(Fd);
    Fd = Other.Fd;
    Found = Other.Found;
    Other.Fd = -1;
  }
  return *this;
}

TFolder TFolder::Open(const std::string& Path) {
  const int fd = ::open(Path.c_str(), FolderFlags);
  if (fd < 0) Fail();
  return TFolder(fd);
}

std::vector<std::string> TFolder::Names() const {
  // A descriptor of its own for the listing, which closedir closes.
  const int fd = ::openat(Fd, ".", FolderFlags);
  if (fd < 0) Fail();
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int code = errno;
    ::close(fd);
    throw EFileError(code, strerror(code));
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (e == nullptr) break;
    if (::strcmp(e->d_name, ".") != 0 && ::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  const int code = errno;
  ::closedir(dir);
  if (code != 0) throw EFileError(code, strerror(code));
  return names;
}

TFileId TFolder::LookAt(const std::string& Name) const {
  struct stat st;
  if (::fstatat(Fd, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) Fail();
  return IdOf(st);
}

TFolder TFolder::OpenFolder(const std::string& Name) const {
  const int fd = ::openat(Fd, Name.c_str(), FolderFlags | O_NOFOLLOW);
  if (fd < 0) Fail();
  return TFolder(fd);
}

TInputFile TFolder::OpenFile(const std::string& Name) const {
  const int fd = ::openat(Fd, Name.c_str(), ReadFlags | O_NOFOLLOW);
  if (fd < 0) Fail();
  return TInputFile(fd);
}

std::string TFolder::ReadLink(const std::string& Name, TFileId& Id) const {
  // One byte beyond the longest target a link can hold, so that a longer one shows.
  char target[4097];
  ssize_t n = -1;
#ifdef O_PATH
  const int fd = ::openat(Fd, Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Fail();
  Id = IdOfOpen(fd);
  if (Id.Kind == TEntryKind::Link) n = ::readlinkat(fd, "", target, sizeof target);
  const int code = errno;
  ::close(fd);
  errno = code;
#else
  // Without a descriptor of the link itself: what is read is checked to be the entry looked at
  // before and after, and a link never changes in place.
  Id = LookAt(Name);
  if (Id.Kind == TEntryKind::Link) {
    n = ::readlinkat(Fd, Name.c_str(), target, sizeof target);
    const int code = errno;
    const TFileId after = LookAt(Name);
    if (!after.SameEntry(Id) || after.Kind != Id.Kind) throw EFileError(ESTALE, "it changed while it was read");
    errno = code;
  }
#endif
  if (Id.Kind != TEntryKind::Link) return std::string();
  if (n < 0) Fail();
  if (static_cast<size_t>(n) >= sizeof target - 1) throw EFileError(ENAMETOOLONG, strerror(ENAMETOOLONG));
  return std::string(target, static_cast<size_t>(n));
}

}  // namespace tool_os
