// The temporary file: made by the platform's service, inside a folder made for this run that
// only the current user, the administrators and the system may open. No other account can
// plant a name there or swap the program between writing and starting it. The folder goes
// away with the file. The run holds the folder open while it lives, sharing it with no one who
// would delete it; each run first removes the folders of earlier runs (ended by the task
// manager, a power cut) that nobody holds.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>
#include <string_view>

#include "host/win32/win32_host.h"
#include "runtime/short_string.h"

namespace {

// A mark no other temporary program of this process has had, whichever host made it.
uint32_t NextTempId() {
  static uint32_t last = 0;
  return ++last;
}

// Closes a handle when the scope ends.
class THandleCloser {
 public:
  explicit THandleCloser(HANDLE h) : H(h) {}
  ~THandleCloser() { ::CloseHandle(H); }
  THandleCloser(const THandleCloser&) = delete;
  THandleCloser& operator=(const THandleCloser&) = delete;

 private:
  HANDLE H;
};

// The access list of the private folder, inherited by what is made in it: full access for the
// current user, the administrators and the system, and none for anyone else. Protected, so
// that nothing of the temporary folder's own list is inherited.
class TPrivateAccess {
 public:
  bool Build() {
    HANDLE token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    THandleCloser closeToken(token);
    DWORD len = 0;
    if (!::GetTokenInformation(token, TokenUser, UserBuffer, sizeof UserBuffer, &len)) return false;
    PSID user = reinterpret_cast<TOKEN_USER*>(UserBuffer)->User.Sid;

    DWORD adminsLen = sizeof Admins, systemLen = sizeof System;
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, Admins, &adminsLen)) return false;
    if (!::CreateWellKnownSid(WinLocalSystemSid, nullptr, System, &systemLen)) return false;

    PSID sids[] = {user, Admins, System};
    DWORD aclLen = sizeof(ACL);
    for (PSID sid : sids) aclLen += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
    if (aclLen > sizeof AclBuffer) return false;
    PACL acl = reinterpret_cast<PACL>(AclBuffer);
    if (!::InitializeAcl(acl, sizeof AclBuffer, ACL_REVISION)) return false;
    for (PSID sid : sids) {
      if (!::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                   sid))
        return false;
    }
    if (!::InitializeSecurityDescriptor(&Descriptor, SECURITY_DESCRIPTOR_REVISION)) return false;
    if (!::SetSecurityDescriptorDacl(&Descriptor, TRUE, acl, FALSE)) return false;
    if (!::SetSecurityDescriptorControl(&Descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) return false;
    Attributes.nLength = sizeof Attributes;
    Attributes.lpSecurityDescriptor = &Descriptor;
    Attributes.bInheritHandle = FALSE;
    return true;
  }

  SECURITY_ATTRIBUTES* Get() { return &Attributes; }

 private:
  alignas(8) BYTE UserBuffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  alignas(8) BYTE Admins[SECURITY_MAX_SID_SIZE];
  alignas(8) BYTE System[SECURITY_MAX_SID_SIZE];
  alignas(8) BYTE AclBuffer[sizeof(ACL) + 3 * (sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE)];
  SECURITY_DESCRIPTOR Descriptor;
  SECURITY_ATTRIBUTES Attributes;
};

// A folder held open as a living run holds its own: others may read and add to it, never
// delete it. Null when it cannot be had (another run's sweep holds it whole, or it is gone).
HANDLE HoldFolder(const char* folder) {
  HANDLE h = ::CreateFileA(folder, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

bool IsHex(char c, bool upper) {
  return (c >= '0' && c <= '9') || (upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f'));
}

// Whether name is prefix, then sep (when not 0), then count hexadecimal digits, then tail.
bool NamedLike(const char* name, const char* prefix, char sep, size_t count, bool upper, const char* tail) {
  const size_t n = std::strlen(prefix);
  if (std::strncmp(name, prefix, n) != 0) return false;
  name += n;
  if (sep != 0 && *name++ != sep) return false;
  for (size_t i = 0; i < count; ++i)
    if (!IsHex(*name++, upper)) return false;
  return std::strcmp(name, tail) == 0;
}

// Whether the object open as h is owned by the user this process runs as.
bool OwnedByUser(HANDLE h) {
  HANDLE token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  THandleCloser closeToken(token);
  alignas(8) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD len = 0;
  if (!::GetTokenInformation(token, TokenUser, user, sizeof user, &len)) return false;
  alignas(8) BYTE descriptor[1024];
  if (!::GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION, descriptor, sizeof descriptor, &len)) return false;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) return false;
  return ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user)->User.Sid) != 0;
}

// Removes the folder `name` of base (a path ending in '\\') when no living run holds it: it can
// be taken for deleting (which a living run's hold shares with no one), it is no link, it is
// this user's, and it holds only files named prefix, four hexadecimal digits and ".TMP". The
// files go by name inside the folder, which nobody else can rename or delete meanwhile; the
// folder by its handle.
void SweepOne(const char* base, const char* name, const char* prefix) {
  char folder[MAX_PATH + 64];
  if (std::strlen(base) + std::strlen(name) + 2 > sizeof folder) return;
  std::strcpy(folder, base);
  std::strcat(folder, name);
  // The files first, each looked at, before the folder is taken (a listing opens the folder
  // too, which the taking would refuse); nothing can be added to it meanwhile but by a run
  // that holds it, and then it cannot be taken.
  char pattern[sizeof folder + 2];
  std::strcpy(pattern, folder);
  std::strcat(pattern, "\\*");
  char files[8][32];
  int count = 0;
  WIN32_FIND_DATAA found;
  HANDLE find = ::FindFirstFileA(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return;
  bool runs = true;
  do {
    if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
    runs = (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
           NamedLike(found.cFileName, prefix, 0, 4, true, ".TMP") && count < 8;
    if (runs) std::strcpy(files[count++], found.cFileName);
  } while (runs && ::FindNextFileA(find, &found));
  ::FindClose(find);
  if (!runs) return;

  // Taken for deleting, shared for reading alone: a living run's hold, which shares no
  // deleting, refuses this; and this refuses any later hold and any other run's sweep.
  HANDLE h = ::CreateFileA(folder, DELETE | FILE_LIST_DIRECTORY | READ_CONTROL, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  THandleCloser closeFolder(h);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !OwnedByUser(h))
    return;
  for (int i = 0; i < count; ++i) {
    char file[sizeof folder + 32];
    std::strcpy(file, folder);
    std::strcat(file, "\\");
    std::strcat(file, files[i]);
    // A program still running from it (a setup program its loader left) keeps it: so does the
    // folder, until a later run.
    if (!::DeleteFileA(file)) return;
  }
  // Gone once the handle closes, if it is empty by then.
  FILE_DISPOSITION_INFO dispose = {TRUE};
  ::SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose);
}

// Removes from base the folders of earlier runs that no living run holds (SweepOne): named
// prefix, '-' and 16 upper-case hexadecimal digits. Loaders of earlier releases wrote the digits
// in lower case and held their folders only while their file was open or running: between the
// making of the folder and the writing of the file, and between the writing and the start,
// nothing told their living runs from ended ones. A folder of their name is never touched. (More
// digits would have told them apart as well, but would cost every command line its room.)
void SweepLeftFolders(const char* base, const char* prefix) {
  char pattern[MAX_PATH + 64];
  if (std::strlen(base) + std::strlen(prefix) + 3 > sizeof pattern) return;
  std::strcpy(pattern, base);
  std::strcat(pattern, prefix);
  std::strcat(pattern, "-*");
  // The names first: nothing is removed while the folder is being read.
  constexpr int Most = 128;
  static char names[Most][40];
  int count = 0;
  WIN32_FIND_DATAA found;
  HANDLE find = ::FindFirstFileA(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
        NamedLike(found.cFileName, prefix, '-', 16, true, "") && std::strlen(found.cFileName) < sizeof names[0])
      std::strcpy(names[count++], found.cFileName);
  } while (count < Most && ::FindNextFileA(find, &found));
  ::FindClose(find);
  for (int i = 0; i < count; ++i) SweepOne(base, names[i], prefix);
}

// Makes a new folder under base, named prefix and random digits, with the private access list,
// and puts its path into folder (size bytes) and the handle that holds it into hold. A name that
// exists already is never reused: another one is tried. Returns false when no folder could be
// made or its path would not fit.
bool MakePrivateFolder(const char* base, const char* prefix, char* folder, size_t size, HANDLE& hold) {
  // "<base><prefix>-<16 upper-case hexadecimal digits>"
  const size_t baseLen = std::strlen(base), prefixLen = std::strlen(prefix);
  constexpr size_t Digits = 16;
  if (baseLen + prefixLen + 1 + Digits + 1 > size) return false;
  TPrivateAccess access;
  if (!access.Build()) return false;
  std::memcpy(folder, base, baseLen);
  std::memcpy(folder + baseLen, prefix, prefixLen);
  char* name = folder + baseLen + prefixLen;
  *name++ = '-';
  name[Digits] = '\0';
  // The name need not be secret: the access list protects the folder, and a name that exists
  // is never taken over. (A random-number import would be resolved through a forward to a DLL
  // outside the known ones, loaded from beside the distribution file before start-up code runs.)
  LARGE_INTEGER counter;
  ::QueryPerformanceCounter(&counter);
  unsigned long long seed = static_cast<unsigned long long>(counter.QuadPart) ^
                            (static_cast<unsigned long long>(::GetCurrentProcessId()) << 32) ^ ::GetTickCount64();
  for (int attempt = 0; attempt < 16; ++attempt) {
    // One step of a 64-bit linear congruential generator per attempt, in upper-case hexadecimal.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    for (size_t i = 0; i < Digits; ++i) name[i] = "0123456789ABCDEF"[(seed >> (60 - 4 * i)) & 0xFu];
    if (::CreateDirectoryA(folder, access.Get())) {
      // Held from here to its removal. Another run's sweep that took it first removes it (it is
      // empty): another name then.
      hold = HoldFolder(folder);
      if (hold != nullptr) return true;
      continue;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

// The failure that concerns the folder: its path, or its end.
void Concerning(TTempFailure& failure, const char* folder) {
  const std::string_view path(folder);
  failure.FolderCut = path.size() > TShortString::Capacity;
  failure.Folder = TShortString(path.substr(failure.FolderCut ? path.size() - TShortString::Capacity : 0));
}

}  // namespace

bool TWin32Host::CreateTempProgram(const char* Prefix, TTempProgram& Program, TTempFailure& Failure) {
  Failure = TTempFailure();
  // One at a time: the host keeps one folder to remove with its file.
  if (Temp.Id != 0) return false;
  char base[MAX_PATH + 1];
  DWORD len = ::GetTempPathA(sizeof base, base);
  if (len == 0 || len >= sizeof base) return false;
  Concerning(Failure, base);

  // What earlier runs left here: the folders that no living run holds.
  SweepLeftFolders(base, Prefix);
  char folder[MAX_PATH + 64];
  HANDLE hold = nullptr;
  if (!MakePrivateFolder(base, Prefix, folder, sizeof folder, hold)) return false;
  // Let go, and the folder removed, on every failure below.
  struct TLetGo {
    HANDLE& Hold;
    const char* Folder;
    ~TLetGo() {
      if (Hold == nullptr) return;
      ::CloseHandle(Hold);
      ::RemoveDirectoryA(Folder);
    }
  } letGo{hold, folder};

  // GetTempFileNameA gives back at most MAX_PATH bytes, and a character outside ASCII takes up
  // to three of them in UTF-8: a name that might not fit would come back cut or not at all.
  // What fits a short string fits that buffer: "\", the prefix, four hex digits, ".TMP".
  const size_t folderLen = std::strlen(folder);
  if (folderLen + 1 + std::strlen(Prefix) + 8 > TShortString::Capacity) return false;
  char path[MAX_PATH];
  UINT unique = ::GetTempFileNameA(folder, Prefix, 0, path);
  if (unique == 0) return false;
  // The path must reach the caller whole, as a short string.
  size_t pathLen = std::strlen(path);
  if (pathLen > TShortString::Capacity) {
    ::DeleteFileA(path);
    return false;
  }
  Temp = THeldTemp();
  Temp.Hold = hold;
  hold = nullptr;
  Temp.Id = NextTempId();
  std::memcpy(Temp.Folder, folder, folderLen + 1);
  std::memcpy(Temp.File, path, pathLen + 1);
  Program.Path = TShortString(std::string_view(path, pathLen));
  Program.Id = Temp.Id;
  return true;
}

bool TWin32Host::RemoveTempProgram(TTempProgram& Program) {
  if (!Holds(Program)) return false;
  bool deleted = ::DeleteFileA(Temp.File) != 0;
  // Let go first: the hold shares the folder with no one who would delete it, this run
  // included. Only an empty folder is removed: whatever else is in it stays where it is.
  ::CloseHandle(static_cast<HANDLE>(Temp.Hold));
  if (deleted) ::RemoveDirectoryA(Temp.Folder);
  Temp = THeldTemp();
  Program = TTempProgram();
  return deleted;
}
