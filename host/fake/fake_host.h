// A scripted host for tests: an in-memory file system, answers for the questions, scripted
// temporary-program and start results, a record of every call, and failures injected on the Nth
// call of an operation or allocation. It stands for either platform: with Args set it hands its
// parameters over as POSIX does, each element whole, and starts programs with an argument
// vector; otherwise as Win32 does, one command tail, and starts programs with one command line
// (host/win32/win32_command_line.h). While it lives it is the source of every memory block.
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
#include "runtime/file_channel.h"
#include "runtime/memory.h"
#include "runtime/short_string.h"

class TFakeHost : public THost, public TChannelDevice, public TMemorySource {
 public:
  using TBytes = std::vector<uint8_t>;

  TFakeHost();
  ~TFakeHost() override;
  TFakeHost(const TFakeHost&) = delete;
  TFakeHost& operator=(const TFakeHost&) = delete;

  // The file system: name -> content.
  std::map<std::string, TBytes> Files;

  // Every call, in order: "open-read NAME", "open-write NAME", "close NAME", "delete NAME",
  // "box CAPTION|TEXT" (a question or an error), "temp NAME", "start COMMANDLINE", "wait", and
  // the progress display's (below). Reads, writes, seeks and size queries are counted, not
  // recorded. A start's command line is the one text a platform without an argument vector runs;
  // with Args set it is the file name and the items joined by blanks. Started holds each start's
  // file name and items: the items as the command line carries them where it is one text.
  std::vector<std::string> Calls;

  std::string OwnPath = "/dist/setup.exe";
  TOwnPath OwnPathResult = TOwnPath::Found;
  // The parameters as one text, the command tail, as a platform without an argument vector hands
  // them over; or, when Args is set, as its elements, as POSIX does.
  std::string Tail;
  std::optional<std::vector<std::string>> Args;
  std::vector<std::vector<std::string>> Started;
  // Answers of the questions, in order; when none is left the question cannot be asked.
  std::deque<TAnswer> Answers;

  // CreateTempProgram makes this file, empty, unless TempFails; a failure gives TempFailure.
  std::string TempName = "/tmp/run/INS0001.tmp";
  bool TempFails = false;
  TTempFailure TempFailure;

  TStartResult StartResult = TStartResult::Started;
  int ExitCode = 0;
  // Called at start with the command line, while the temporary program still exists.
  std::function<void(const std::string&)> OnStart;

  // The Nth call (counting from 1) of Op fails with Error; Op is one of open, close, read,
  // write, seek, size, pos.
  void FailOn(const std::string& Op, int Nth, TIoError Error) { Failures[Op][Nth] = Error; }
  // How many calls of Op (as FailOn names them) there have been.
  int CallCount(const std::string& Op) const {
    auto n = Counts.find(Op);
    return n == Counts.end() ? 0 : n->second;
  }
  // The Nth block of our own buffers, or for zlib, is not given (null).
  std::set<int> FailBufferCalls;
  std::set<int> FailZlibCalls;
  int BufferCalls = 0;
  int ZlibCalls = 0;
  int LiveBufferBlocks = 0;
  int LiveZlibBlocks = 0;
  // Stops writes once a file holds this many bytes: the medium is full.
  size_t DiskCapacity = SIZE_MAX;
  // The most bytes one read or write moves, as a pipe or an interrupted transfer may.
  size_t MaxTransfer = SIZE_MAX;
  // The unit the channels to the temporary program write best in (TFileChannel::WriteUnit).
  uint32_t WriteUnit = 1;

  TIoError OpenRead(const char* Name, TFaultFile File, TFileChannel& F) override;
  TOwnPath OwnModulePath(TShortString& Path) override;
  int ParamTextCount() override;
  TParamText ParamText(int Index) override;
  TAnswer Ask(const char* Question, const char* Caption) override;
  void ShowError(const char* Text, const char* Caption) override;
  bool CreateTempProgram(const char* Prefix, TTempProgram& Program, TTempFailure& Failure) override;
  TIoError OpenTempWriter(TTempProgram& Program, TFileChannel& Writer) override;
  TArgsFit FitProgramArgs(const TTempProgram& Program, const TArgList& Args) override;
  // Recorded as "hand-over NAME VARIABLE"; the file's handle stays in HandedOver.
  bool HandOverFile(const TFileChannel& Reader, const char* Variable) override;
  TStartResult StartProgram(TTempProgram& Program, const TArgList& Args, TStartedProgram& Started) override;
  int WaitForProgram(TStartedProgram& Started) override;
  bool RemoveTempProgram(TTempProgram& Program) override;

  TIoError Read(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) override;
  TIoError Write(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) override;
  TIoError Seek(TFileHandle Handle, uint32_t Pos) override;
  TIoError Size(TFileHandle Handle, uint32_t& Size) override;
  TIoError Position(TFileHandle Handle, uint32_t& Pos) override;
  TIoError Close(TFileHandle Handle) override;

  void* Take(TMemoryPool Pool, size_t Size) override;
  void Give(TMemoryPool Pool, void* P) override;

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

  // The channel handed over to the program, and whether it was open at the start and when the
  // program's end was awaited.
  TFileHandle HandedOver = 0;
  bool HandedOverOpenAtStart = false;
  bool HandedOverOpenAtWait = false;

  // The texts of every box shown, as "CAPTION|TEXT".
  std::vector<std::string> Boxes() const;
  int OpenHandles() const { return static_cast<int>(Open.size()); }

 private:
  struct TOpenFile {
    std::string Name;
    uint32_t Pos = 0;
    bool Write = false;
  };
  TIoError Injected(const std::string& Op);
  TFileChannel ChannelOf(TFileHandle Handle, uint32_t Unit);

  std::map<std::string, std::map<int, TIoError>> Failures;
  std::map<std::string, int> Counts;
  std::map<TFileHandle, TOpenFile> Open;
  TFileHandle NextHandle = 3;
  TShortString TailText;
  TMemorySource* PreviousSource = nullptr;
};
