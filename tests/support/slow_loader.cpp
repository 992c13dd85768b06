// A loader for the tests of the progress display, never shipped: the real main sequence on the
// platform's own host, with every read of a file SLOW_LOADER_READ_MS milliseconds slower (20
// when unset), so that a small distribution file takes as long to extract as a large one from
// a slow disk.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/host.h"
#include "host/platform_host.h"
#include "loader/main_sequence.h"
#include "loader/setup_params.h"
#include "runtime/short_string.h"

namespace {

// The platform's host, every call passed on; reads wait first.
class TSlowReads : public THost {
 public:
  TSlowReads(THost& platform, std::chrono::milliseconds delay) : Platform(platform), Delay(delay) {}

  int ReadFile(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) override {
    std::this_thread::sleep_for(Delay);
    return Platform.ReadFile(Handle, Buffer, Count, Got);
  }

  int OpenFile(const char* Name, bool ForWrite, TFileHandle& Handle) override {
    return Platform.OpenFile(Name, ForWrite, Handle);
  }
  int CloseFile(TFileHandle Handle) override { return Platform.CloseFile(Handle); }
  int WriteFile(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) override {
    return Platform.WriteFile(Handle, Buffer, Count, Put);
  }
  int SeekFile(TFileHandle Handle, uint32_t Pos) override { return Platform.SeekFile(Handle, Pos); }
  int FileSize(TFileHandle Handle, uint32_t& Size) override { return Platform.FileSize(Handle, Size); }
  int FilePosition(TFileHandle Handle, uint32_t& Pos) override { return Platform.FilePosition(Handle, Pos); }
  bool DeleteByName(const char* Name) override { return Platform.DeleteByName(Name); }
  void* AllocHeap(size_t Size) override { return Platform.AllocHeap(Size); }
  void FreeHeap(void* P) override { Platform.FreeHeap(P); }
  void* AllocGlobal(size_t Size) override { return Platform.AllocGlobal(Size); }
  void FreeGlobal(void* P) override { Platform.FreeGlobal(P); }
  TShortString OwnModulePath() override { return Platform.OwnModulePath(); }
  TShortString RawCommandTail() override { return Platform.RawCommandTail(); }
  int ShowMessageBox(const char* Text, const char* Caption, unsigned Style) override {
    return Platform.ShowMessageBox(Text, Caption, Style);
  }
  unsigned CreateTempFile(const char* Prefix, char* Buffer) override { return Platform.CreateTempFile(Prefix, Buffer); }
  int ParamElementCount() override { return Platform.ParamElementCount(); }
  std::string_view ParamElement(int Index) override { return Platform.ParamElement(Index); }
  TInstance StartProgram(const char* FileName, const TSetupParams& Params, int Show) override {
    return Platform.StartProgram(FileName, Params, Show);
  }
  int WaitForProgram(TInstance Instance) override { return Platform.WaitForProgram(Instance); }
  uint64_t MonotonicMs() override { return Platform.MonotonicMs(); }
  bool ShowProgress(const char* AppName, unsigned Percent) noexcept override {
    return Platform.ShowProgress(AppName, Percent);
  }
  void UpdateProgress(unsigned Percent) noexcept override { Platform.UpdateProgress(Percent); }
  void CloseProgress() noexcept override { Platform.CloseProgress(); }

 private:
  THost& Platform;
  std::chrono::milliseconds Delay;
};

}  // namespace

int main(int argc, char** argv) {
  THost& platform = PlatformHost(argc, argv);
  const char* delay = std::getenv("SLOW_LOADER_READ_MS");
  TSlowReads slow(platform, std::chrono::milliseconds(delay != nullptr ? std::atoi(delay) : 20));
  THostScope scope(slow);
  return RunMainSequence();
}
