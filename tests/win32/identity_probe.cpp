// For the identity checks (tests/e2e/wine/identity_check.sh): what Windows itself reads of a
// distribution file's version information, icon and checksum, in UTF-8, one finding a line:
//   identity_probe FILE SIZE...
//     fixed FILEVERSION PRODUCTVERSION         VS_FIXEDFILEINFO, through VerQueryValueW("\")
//     translation LANG CODEPAGE                 "\VarFileInfo\Translation", in hexadecimal
//     string KEY VALUE                          each key of the string table that is there
//     icons COUNT                               ExtractIconExW(FILE, -1): the group icons
//     extracted LARGE SMALL                     ExtractIconExW(FILE, 0): the two sizes, WxH
//     size N ID WxH                             for each SIZE: the image of group icon 1 that
//                                               LookupIconIdFromDirectoryEx picks for N x N,
//                                               and the icon LoadImageW makes of the group
//     checksum HEADER COMPUTED                  MapFileAndCheckSumW (imagehlp)
// Exits 1 when the file cannot be read as an image at all.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <imagehlp.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text, int length = -1) {
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  if (length < 0) out.pop_back();
  return out;
}

std::string Version(DWORD high, DWORD low) {
  char b[64];
  std::snprintf(b, sizeof b, "%lu.%lu.%lu.%lu", high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF);
  return b;
}

// The size of an icon's colour bitmap (its mask's for a monochrome one, whose height is twice).
std::string IconSize(HICON icon) {
  if (icon == nullptr) return "none";
  ICONINFO info = {};
  if (!::GetIconInfo(icon, &info)) return "unknown";
  BITMAP b = {};
  int height = 0;
  if (info.hbmColor != nullptr) {
    ::GetObjectW(info.hbmColor, sizeof b, &b);
    height = b.bmHeight;
  } else {
    ::GetObjectW(info.hbmMask, sizeof b, &b);
    height = b.bmHeight / 2;
  }
  if (info.hbmColor != nullptr) ::DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) ::DeleteObject(info.hbmMask);
  return std::to_string(b.bmWidth) + "x" + std::to_string(height);
}

void Line(const std::string& text) { std::printf("%s\n", text.c_str()); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: identity_probe FILE SIZE...\n");
    return 2;
  }
  const wchar_t* file = argv[1];

  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file, &ignored);
  std::vector<unsigned char> info(size);
  if (size > 0 && ::GetFileVersionInfoW(file, 0, size, info.data())) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr)
      Line("fixed " + Version(fixed->dwFileVersionMS, fixed->dwFileVersionLS) + " " +
           Version(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
    WORD* translation = nullptr;
    if (::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) &&
        length >= 4) {
      char b[32];
      std::snprintf(b, sizeof b, "translation %04x %04x", translation[0], translation[1]);
      Line(b);
      for (const wchar_t* key : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
                                 L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        wchar_t path[128];
        std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0], translation[1], key);
        wchar_t* value = nullptr;
        if (::VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &length) && value != nullptr)
          Line("string " + Utf8(key) + " " + Utf8(value));
      }
    }
  }

  Line("icons " + std::to_string(::ExtractIconExW(file, -1, nullptr, nullptr, 0)));
  HICON large = nullptr, small = nullptr;
  if (::ExtractIconExW(file, 0, &large, &small, 1) > 0) Line("extracted " + IconSize(large) + " " + IconSize(small));
  if (large != nullptr) ::DestroyIcon(large);
  if (small != nullptr) ::DestroyIcon(small);

  HMODULE image = ::LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (image == nullptr) {
    std::fprintf(stderr, "identity_probe: the file cannot be loaded as an image (%lu)\n", ::GetLastError());
    return 1;
  }
  HRSRC groupFound = ::FindResourceW(image, MAKEINTRESOURCEW(1), reinterpret_cast<LPCWSTR>(RT_GROUP_ICON));
  HGLOBAL group = groupFound != nullptr ? ::LoadResource(image, groupFound) : nullptr;
  for (int i = 2; i < argc; ++i) {
    const int side = _wtoi(argv[i]);
    int id = 0;
    std::string made = "none";
    if (group != nullptr) id = ::LookupIconIdFromDirectoryEx(static_cast<PBYTE>(::LockResource(group)), TRUE, side, side, 0);
    HICON loaded = static_cast<HICON>(::LoadImageW(image, MAKEINTRESOURCEW(1), IMAGE_ICON, side, side, 0));
    if (loaded != nullptr) {
      made = IconSize(loaded);
      ::DestroyIcon(loaded);
    }
    Line("size " + std::to_string(side) + " " + std::to_string(id) + " " + made);
  }
  ::FreeLibrary(image);

  DWORD header = 0, computed = 0;
  if (::MapFileAndCheckSumW(file, &header, &computed) == CHECKSUM_SUCCESS) {
    char b[64];
    std::snprintf(b, sizeof b, "checksum %08lx %08lx", header, computed);
    Line(b);
  }
  return 0;
}
