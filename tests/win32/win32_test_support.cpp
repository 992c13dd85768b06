#include "tests/win32/win32_test_support.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX  // the C++ runtime's configuration may have defined it already
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

std::string BuildPath(const char* path) {
  std::string p(path);
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return p;
}

std::optional<uint32_t> RunProgram(const std::string& application, const std::string& commandLine) {
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  if (!::CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
    ADD_FAILURE() << "CreateProcess failed with error " << ::GetLastError() << ": " << commandLine;
    return std::nullopt;
  }
  ::CloseHandle(started.hThread);
  if (::WaitForSingleObject(started.hProcess, 60000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "still running after 60 s: " << commandLine;
    ::TerminateProcess(started.hProcess, 999);
    ::WaitForSingleObject(started.hProcess, INFINITE);
  }
  DWORD code = 0;
  ::GetExitCodeProcess(started.hProcess, &code);
  ::CloseHandle(started.hProcess);
  return code;
}

TScopedEnv::TScopedEnv(const char* name, const std::optional<std::string>& value) : Name(name) {
  char old[32768];
  DWORD n = ::GetEnvironmentVariableA(name, old, sizeof old);
  if (n > 0 && n < sizeof old) Saved = std::string(old, n);
  ::SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
}

TScopedEnv::~TScopedEnv() { ::SetEnvironmentVariableA(Name.c_str(), Saved ? Saved->c_str() : nullptr); }

bool PathExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = ::FindFirstFileA((folder + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileA(h, &found));
  ::FindClose(h);
  return names;
}

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ParentOf(const std::string& path) {
  size_t at = path.find_last_of("\\/");
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string QuotedIfNeeded(const std::string& path) {
  for (char c : path) {
    if (c >= 0x01 && c <= 0x20) return "\"" + path + "\"";
  }
  return path;
}
