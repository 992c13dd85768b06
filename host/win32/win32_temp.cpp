// The temporary file: made by the platform's service, inside a folder made for this run that
// only the current user, the administrators and the system may open. No other account can
// plant a name there or swap the program between writing and starting it. The folder goes
// away with the file.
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

// Makes a new folder under base, named prefix and random digits, with the private access list,
// and puts its path into folder (size bytes). A name that exists already is never reused:
// another one is tried. Returns false when no folder could be made or its path would not fit.
bool MakePrivateFolder(const char* base, const char* prefix, char* folder, size_t size) {
  // "<base><prefix>-<16 hexadecimal digits>"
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
    // One step of a 64-bit linear congruential generator per attempt, in lower-case hexadecimal.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    for (size_t i = 0; i < Digits; ++i) name[i] = "0123456789abcdef"[(seed >> (60 - 4 * i)) & 0xFu];
    if (::CreateDirectoryA(folder, access.Get())) return true;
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

  char folder[MAX_PATH + 64];
  if (!MakePrivateFolder(base, Prefix, folder, sizeof folder)) return false;

  // GetTempFileNameA gives back at most MAX_PATH bytes, and a character outside ASCII takes up
  // to three of them in UTF-8: a name that might not fit would come back cut or not at all.
  // What fits a short string fits that buffer: "\", the prefix, four hex digits, ".TMP".
  const size_t folderLen = std::strlen(folder);
  if (folderLen + 1 + std::strlen(Prefix) + 8 > TShortString::Capacity) {
    ::RemoveDirectoryA(folder);
    return false;
  }
  char path[MAX_PATH];
  UINT unique = ::GetTempFileNameA(folder, Prefix, 0, path);
  if (unique == 0) {
    ::RemoveDirectoryA(folder);
    return false;
  }
  // The path must reach the caller whole, as a short string.
  size_t pathLen = std::strlen(path);
  if (pathLen > TShortString::Capacity) {
    ::DeleteFileA(path);
    ::RemoveDirectoryA(folder);
    return false;
  }
  Temp = THeldTemp();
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
  // Only an empty folder is removed: whatever else is in it stays where it is.
  if (deleted) ::RemoveDirectoryA(Temp.Folder);
  Temp = THeldTemp();
  Program = TTempProgram();
  return deleted;
}
