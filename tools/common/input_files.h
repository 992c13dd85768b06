// What the writer-side tools read, opened once each and known by what was opened: a file's
// identity (device and inode), kind, size and mode come from the open descriptor, never from
// a second look at its name. Folders are opened one name at a time without following a link,
// so that a walk of a tree reads only what lies inside it. One implementation per platform
// (input_files_posix.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tool_os {

// A call that failed: what() is the system's text for it; Code its error number.
class EFileError : public std::runtime_error {
 public:
  EFileError(int ErrorCode, const std::string& Text) : std::runtime_error(Text), Code(ErrorCode) {}
  int Code;
  // The entry is a symbolic link where none is followed, or not the folder it was opened as.
  bool NotFollowed() const;
};

enum class TEntryKind { File, Folder, Link, Other };

// What an entry of the file system is, as a look at it (never through a link) or an open
// descriptor tells it.
struct TFileId {
  TEntryKind Kind = TEntryKind::Other;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint64_t Size = 0;   // for a file
  uint16_t Mode = 0;   // the permission bits, 07777
  bool SameEntry(const TFileId& Other) const { return Device == Other.Device && Inode == Other.Inode; }
};

// The entry Path names, following links (Follow) or not; none when nothing is there. Throws
// EFileError for any other failure.
std::optional<TFileId> LookAt(const std::string& Path, bool Follow);

// A file open for reading. Opening never blocks (a FIFO or a device opens at once, and is seen
// for what it is), and Id describes what was opened.
class TInputFile {
 public:
  TInputFile() = default;
  ~TInputFile();
  TInputFile(TInputFile&& Other) noexcept;
  TInputFile& operator=(TInputFile&& Other) noexcept;
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  // The file at Path, through links: a name the user gave. Throws EFileError.
  static TInputFile Open(const std::string& Path);

  const TFileId& Id() const { return Found; }
  // Up to Count bytes from the current position; 0 at the end. Throws EFileError.
  size_t Read(uint8_t* Buffer, size_t Count);
  // Exactly Count bytes at Pos, the current position left as it was; throws EFileError, with
  // the code 0 for a file that ends before them.
  void ReadAt(uint64_t Pos, uint8_t* Buffer, size_t Count);

 private:
  friend class TFolder;
  explicit TInputFile(int Fd);
  int Fd = -1;
  TFileId Found;
};

// A folder open for reading its names and opening what lies in it.
class TFolder {
 public:
  TFolder() = default;
  ~TFolder();
  TFolder(TFolder&& Other) noexcept;
  TFolder& operator=(TFolder&& Other) noexcept;
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;

  // The folder at Path, through links: a name the user gave. Throws EFileError.
  static TFolder Open(const std::string& Path);

  bool IsOpen() const { return Fd >= 0; }
  const TFileId& Id() const { return Found; }
  // The names in it but "." and "..", in no particular order. Throws EFileError.
  std::vector<std::string> Names() const;
  // What the entry Name is, not following a link. Throws EFileError.
  TFileId LookAt(const std::string& Name) const;
  // The folder or the file Name in it; a symbolic link is not followed (EFileError with
  // NotFollowed()). Throw EFileError.
  TFolder OpenFolder(const std::string& Name) const;
  TInputFile OpenFile(const std::string& Name) const;
  // The target of the symbolic link Name in it, as the link holds it, and in Id what was read:
  // the entry is opened once without following it, and both come from that one open, so that
  // the text is that of the entry Id names. An entry that is no link gives its Id and no text
  // (Id.Kind says what it is). Throws EFileError.
  std::string ReadLink(const std::string& Name, TFileId& Id) const;

 private:
  explicit TFolder(int Fd);
  int Fd = -1;
  TFileId Found;
};

}  // namespace tool_os
