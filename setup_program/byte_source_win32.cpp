#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdlib>

#include "setup_program/byte_source.h"

namespace setup_program {

namespace {

std::string ErrorText(DWORD code) { return "Windows error " + std::to_string(code); }

// UTF-8 to the wide characters the file system's names are in.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) throw EByteSourceError(ERROR_NO_UNICODE_TRANSLATION, "cannot open " + text + ": the name is not UTF-8");
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

class THandleSource : public TByteSource {
 public:
  THandleSource(HANDLE Own, HANDLE HandedOver = nullptr) : File(Own), Given(HandedOver) {}
  ~THandleSource() override { ::CloseHandle(File); }
  THandleSource(const THandleSource&) = delete;
  THandleSource& operator=(const THandleSource&) = delete;

  uint64_t Size() override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(File, &size)) {
      const DWORD err = ::GetLastError();
      throw EByteSourceError(static_cast<int>(err), "cannot learn the file's size: " + ErrorText(err));
    }
    return static_cast<uint64_t>(size.QuadPart);
  }

  // By position, with the offset in the OVERLAPPED record: the handle is synchronous, and what
  // else shares it reads from positions of its own.
  size_t ReadAt(uint64_t Pos, void* Buffer, size_t Count) override {
    size_t got = 0;
    while (got < Count) {
      OVERLAPPED at = {};
      const uint64_t pos = Pos + got;
      at.Offset = static_cast<DWORD>(pos);
      at.OffsetHigh = static_cast<DWORD>(pos >> 32);
      const size_t left = Count - got;
      const DWORD ask = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
      DWORD n = 0;
      if (!::ReadFile(File, static_cast<char*>(Buffer) + got, ask, &n, &at)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_HANDLE_EOF) break;
        throw EByteSourceError(static_cast<int>(err), "cannot read the file: " + ErrorText(err));
      }
      if (n == 0) break;
      got += n;
    }
    return got;
  }

  void KeepFromChildren() override {
    if (Given != nullptr) ::SetHandleInformation(Given, HANDLE_FLAG_INHERIT, 0);
  }

 private:
  HANDLE File;
  HANDLE Given;  // the handle handed over, when this reads a copy of it
};

}  // namespace

std::unique_ptr<TByteSource> OpenFileSource(const std::string& Path) {
  HANDLE file = ::CreateFileW(Wide(Path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    throw EByteSourceError(static_cast<int>(err), "cannot open " + Path + ": " + ErrorText(err));
  }
  auto source = std::make_unique<THandleSource>(file);
  if (::GetFileType(file) != FILE_TYPE_DISK) throw EByteSourceError(ERROR_INVALID_PARAMETER, "cannot open " + Path + ": it is not a file");
  return source;
}

std::unique_ptr<TByteSource> TakeHandedOverSource(const char* Variable, std::string& Why) {
  Why.clear();
  char value[32];
  const DWORD length = ::GetEnvironmentVariableA(Variable, value, sizeof value);
  if (length == 0) return nullptr;
  if (length >= sizeof value) {
    Why = std::string(Variable) + " is not a handle's value";
    return nullptr;
  }
  unsigned long long number = 0;
  for (DWORD i = 0; i < length; ++i) {
    if (value[i] < '0' || value[i] > '9' || i >= 19) {
      Why = std::string(Variable) + " is not a handle's value";
      return nullptr;
    }
    number = number * 10 + static_cast<unsigned>(value[i] - '0');
  }
  HANDLE given = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(number));
  // A copy of its own, not inherited, that can only read: the value handed over may be another
  // handle of this program's (a grandchild of the loader inherits the variable, not the file).
  HANDLE own = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), given, ::GetCurrentProcess(), &own, GENERIC_READ, FALSE, 0)) {
    Why = "handle " + std::to_string(number) + " is not open";
    return nullptr;
  }
  auto source = std::make_unique<THandleSource>(own, given);
  if (::GetFileType(own) != FILE_TYPE_DISK) {
    Why = "handle " + std::to_string(number) + " is not a file";
    return nullptr;
  }
  return source;
}

}  // namespace setup_program
