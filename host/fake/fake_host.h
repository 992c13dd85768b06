// A scripted host for tests: an in-memory file system, answers for message boxes, scripted
// temporary-file and launch results, a record of every call, and failures injected on the Nth
// call of an operation.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "loader/setup_params.h"
#include "runtime/short_string.h"

class TFakeHost : public THost {
 public:
  using TBytes = std::vector<uint8_t>;

  // The file system: name -> content.
  std::map<std::string, TBytes> Files;

  // Every call, in order: "open-read NAME", "open-write NAME", "close NAME", "delete NAME",
  // "box CAPTION|TEXT", "temp NAME", "start COMMANDLINE", "wait", and the progress display's
  // (below). Reads, writes, seeks and size queries are counted, not recorded. A start's command
  // line is the one text a platform without an argument vector runs (FlatCommandLine); with
  // Args set it is the file name and the items joined by blanks, and Started holds each start's
  // items.
  std::vector<std::string> Calls;

  std::string OwnPath = "/dist/setup.exe";
  // The parameters as one text, the raw command tail, as a platform without an argument
  // vector hands them over; or, when Args is set, as its elements, as POSIX does.
  std::string Tail;
  std::optional<std::vector<std::string>> Args;
  // The file name and the parameters of every start, in order.
  std::vector<std::vector<std::string>> Started;
  // Answers of the Yes/No boxes, in order; when none is left the box cannot be shown (0).
  std::deque<int> BoxAnswers;

  // CreateTempFile makes this file, empty, unless TempFails; a failure gives TempFailureReason.
  std::string TempName = "/tmp/run/INS0001.tmp";
  bool TempFails = false;
  std::string TempFailureReason;

  TInstance StartResult = 100;
  int ExitCode = 0;
  // Called at start with the command line, while the temporary file still exists.
  std::function<void(const std::string&)> OnStart;

  // The Nth call (counting from 1) of Op fails with Code; Op is one of open, close, read,
  // write, seek, size, pos.
  void FailOn(const std::string& Op, int Nth, int Code) { Failures[Op][Nth] = Code; }
  // How many calls of Op (as FailOn names them) there have been.
  int CallCount(const std::string& Op) const {
    auto n = Counts.find(Op);
    return n == Counts.end() ? 0 : n->second;
  }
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

  int OpenFile(const char* Name, bool ForWrite, TFileHandle& Handle) override;
  int CloseFile(TFileHandle Handle) override;
  int ReadFile(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) override;
  int WriteFile(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) override;
  int SeekFile(TFileHandle Handle, uint32_t Pos) override;
  int FileSize(TFileHandle Handle, uint32_t& Size) override;
  int FilePosition(TFileHandle Handle, uint32_t& Pos) override;
  bool DeleteByName(const char* Name) override;

  void* AllocHeap(size_t Size) override;
  void FreeHeap(void* P) override;
  void* AllocGlobal(size_t Size) override;
  void FreeGlobal(void* P) override;

  TShortString OwnModulePath() override;
  TShortString RawCommandTail() override;
  int ParamElementCount() override;
  std::string_view ParamElement(int Index) override;
  int ShowMessageBox(const char* Text, const char* Caption, unsigned Style) override;
  unsigned CreateTempFile(const char* Prefix, char* Buffer) override;
  TInstance StartProgram(const char* FileName, const TSetupParams& Params, int Show) override;
  int WaitForProgram(TInstance Instance) override;

  // The clock: each reading gives ClockMs, then moves it on by ClockStepMs (0: it stands still,
  // and no progress is ever shown).
  uint64_t ClockMs = 0;
  uint64_t ClockStepMs = 0;
  // Whether ShowProgress shows anything. The display's calls are recorded as
  // "progress-show NAME PERCENT", "progress PERCENT" and "progress-close".
  bool ProgressShows = true;

  uint64_t MonotonicMs() override;
  bool ShowProgress(const char* AppName, unsigned Percent) noexcept override;
  void UpdateProgress(unsigned Percent) noexcept override;
  void CloseProgress() noexcept override;

  // The texts of every box shown, as "CAPTION|TEXT".
  std::vector<std::string> Boxes() const;
  int OpenHandles() const { return static_cast<int>(Open.size()); }

 private:
  struct TOpenFile {
    std::string Name;
    uint32_t Pos = 0;
    bool Write = false;
  };
  int Injected(const std::string& Op);

  std::map<std::string, std::map<int, int>> Failures;
  std::map<std::string, int> Counts;
  std::map<TFileHandle, TOpenFile> Open;
  TFileHandle NextHandle = 3;
};
