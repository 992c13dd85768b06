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
#include "runtime/file_channel.h"
#include "runtime/short_string.h"

namespace {

// The platform's host, every call passed on; the reads of the channels it opens wait first.
class TSlowReads : public THost, public TChannelDevice {
 public:
  TSlowReads(THost& platform, std::chrono::milliseconds delay) : Platform(platform), Delay(delay) {}

  TIoError OpenRead(const char* Name, TFaultFile File, TFileChannel& F) override {
    return Slowed(Platform.OpenRead(Name, File, F), F);
  }
  TIoError OpenTempWriter(TTempProgram& Program, TFileChannel& Writer) override {
    return Slowed(Platform.OpenTempWriter(Program, Writer), Writer);
  }

  TIoError Read(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) override {
    std::this_thread::sleep_for(Delay);
    return Inner->Read(Handle, Buffer, Count, Got);
  }
  TIoError Write(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) override {
    return Inner->Write(Handle, Buffer, Count, Put);
  }
  TIoError Seek(TFileHandle Handle, uint32_t Pos) override { return Inner->Seek(Handle, Pos); }
  TIoError Size(TFileHandle Handle, uint32_t& Size) override { return Inner->Size(Handle, Size); }
  TIoError Position(TFileHandle Handle, uint32_t& Pos) override { return Inner->Position(Handle, Pos); }
  TIoError Close(TFileHandle Handle) override { return Inner->Close(Handle); }

  TOwnPath OwnModulePath(TShortString& Path) override { return Platform.OwnModulePath(Path); }
  int ParamTextCount() override { return Platform.ParamTextCount(); }
  TParamText ParamText(int Index) override { return Platform.ParamText(Index); }
  TAnswer Ask(const char* Question, const char* Caption) override { return Platform.Ask(Question, Caption); }
  void ShowError(const char* Text, const char* Caption) override { Platform.ShowError(Text, Caption); }
  bool CreateTempProgram(const char* Prefix, TTempProgram& Program, TTempFailure& Failure) override {
    return Platform.CreateTempProgram(Prefix, Program, Failure);
  }
  TArgsFit FitProgramArgs(const TTempProgram& Program, const TArgList& Args) override {
    return Platform.FitProgramArgs(Program, Args);
  }
  // The platform's own channel under the slowed one.
  bool HandOverFile(const TFileChannel& Reader, const char* Variable) override {
    TFileChannel inner = Reader;
    inner.Device = Inner;
    return Platform.HandOverFile(inner, Variable);
  }
  TStartResult StartProgram(TTempProgram& Program, const TArgList& Args, TStartedProgram& Started) override {
    return Platform.StartProgram(Program, Args, Started);
  }
  int WaitForProgram(TStartedProgram& Started) override { return Platform.WaitForProgram(Started); }
  bool RemoveTempProgram(TTempProgram& Program) override { return Platform.RemoveTempProgram(Program); }
  uint64_t MonotonicMs() override { return Platform.MonotonicMs(); }
  bool ShowProgress(const char* AppName, unsigned Percent) noexcept override {
    return Platform.ShowProgress(AppName, Percent);
  }
  void UpdateProgress(unsigned Percent) noexcept override { Platform.UpdateProgress(Percent); }
  void CloseProgress() noexcept override { Platform.CloseProgress(); }

 private:
  // The channel's transfers through this device, which passes them on to the platform's.
  TIoError Slowed(TIoError error, TFileChannel& f) {
    if (!error) {
      Inner = f.Device;
      f.Device = this;
    }
    return error;
  }

  THost& Platform;
  TChannelDevice* Inner = nullptr;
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
