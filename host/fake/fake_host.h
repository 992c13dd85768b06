// A scripted host for tests: an in-memory file system, answers for message boxes, scripted
// temporary-file and launch results, a record of every call, and failures injected on the Nth
// call of an operation.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"

class TFakeHost : public THost {
 public:
  using TBytes = std::vector<uint8_t>;

  // The file system: name -> content.
  std::map<std::string, TBytes> Files;

  // Every call, in order: "open-read NAME", "open-write NAME", "close NAME", "delete NAME",
  // "box CAPTION|TEXT", "temp NAME", "start COMMANDLINE", "wait". Reads, writes, seeks and size
  // queries are counted, not recorded.
  std::vector<std::string> Calls;

  std::string OwnPath = "/dist/setup.exe";
  std::string Tail;
  // Answers of the Yes/No boxes, in order; when none is left the box cannot be shown (0).
  std::deque<int> BoxAnswers;

  // CreateTempFile makes this file, empty, unless TempFails.
  std::string TempName = "/tmp/run/INS0001.tmp";
  bool TempFails = false;

  TInstance StartResult = 100;
  int ExitCode = 0;
  // Called at start with the command line, while the temporary file still exists.
  std::function<void(const std::string&)> OnStart;

  // The Nth call (counting from 1) of op fails with code; op is one of open, close, read,
  // write, seek, size, pos.
  void FailOn(const std::string& op, int nth, int code) { Failures[op][nth] = code; }
  // The Nth heap or global allocation returns nil.
  std::set<int> FailHeapCalls;
  std::set<int> FailGlobalCalls;
  int HeapCalls = 0;
  int GlobalCalls = 0;
  int LiveHeapBlocks = 0;
  int LiveGlobalBlocks = 0;
  // Stops writes once a file holds this many bytes: the medium is full.
  size_t DiskCapacity = SIZE_MAX;
  // The most bytes one read or write moves, as a pipe or an interrupted transfer may.
  size_t MaxTransfer = SIZE_MAX;

  int OpenFile(const char* name, bool forWrite, TFileHandle& handle) override;
  int CloseFile(TFileHandle handle) override;
  int ReadFile(TFileHandle handle, void* buffer, uint32_t count, uint32_t& got) override;
  int WriteFile(TFileHandle handle, const void* buffer, uint32_t count, uint32_t& put) override;
  int SeekFile(TFileHandle handle, uint32_t pos) override;
  int FileSize(TFileHandle handle, uint32_t& size) override;
  int FilePosition(TFileHandle handle, uint32_t& pos) override;
  bool DeleteByName(const char* name) override;

  void* AllocHeap(size_t size) override;
  void FreeHeap(void* p) override;
  void* AllocGlobal(size_t size) override;
  void FreeGlobal(void* p) override;

  TShortString OwnModulePath() override;
  TShortString RawCommandTail() override;
  int ShowMessageBox(const char* text, const char* caption, unsigned style) override;
  unsigned CreateTempFile(const char* prefix, char* buffer) override;
  TInstance StartProgram(const char* commandLine, int show) override;
  int WaitForProgram(TInstance instance) override;

  // The texts of every box shown, as "CAPTION|TEXT".
  std::vector<std::string> Boxes() const;
  int OpenHandles() const { return static_cast<int>(Open.size()); }

 private:
  struct TOpenFile {
    std::string Name;
    uint32_t Pos = 0;
    bool Write = false;
  };
  int Injected(const std::string& op);

  std::map<std::string, std::map<int, int>> Failures;
  std::map<std::string, int> Counts;
  std::map<TFileHandle, TOpenFile> Open;
  TFileHandle NextHandle = 3;
};
