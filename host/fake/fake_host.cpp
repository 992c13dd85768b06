#include "host/fake/fake_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "loader/launch.h"

int TFakeHost::Injected(const std::string& Op) {
  int n = ++Counts[Op];
  auto byOp = Failures.find(Op);
  if (byOp == Failures.end()) return 0;
  auto hit = byOp->second.find(n);
  return hit == byOp->second.end() ? 0 : hit->second;
}

int TFakeHost::OpenFile(const char* Name, bool ForWrite, TFileHandle& Handle) {
  Calls.push_back(std::string(ForWrite ? "open-write " : "open-read ") + Name);
  if (int code = Injected("open")) return code;
  if (ForWrite) {
    Files[Name].clear();
  } else if (Files.find(Name) == Files.end()) {
    return 2;
  }
  Handle = NextHandle++;
  Open[Handle] = TOpenFile{Name, 0, ForWrite};
  return 0;
}

int TFakeHost::CloseFile(TFileHandle Handle) {
  Calls.push_back("close " + Open.at(Handle).Name);
  Open.erase(Handle);
  return Injected("close");
}

int TFakeHost::ReadFile(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) {
  Got = 0;
  if (int code = Injected("read")) return code;
  TOpenFile& f = Open.at(Handle);
  if (f.Write) return 5;
  const TBytes& data = Files[f.Name];
  if (f.Pos < data.size() && Count > 0) {
    size_t n = std::min<size_t>({Count, MaxTransfer, data.size() - f.Pos});
    std::memcpy(Buffer, data.data() + f.Pos, n);
    Got = static_cast<uint32_t>(n);
    f.Pos += Got;
  }
  return 0;
}

int TFakeHost::WriteFile(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) {
  Put = 0;
  if (int code = Injected("write")) return code;
  TOpenFile& f = Open.at(Handle);
  if (!f.Write) return 5;
  TBytes& data = Files[f.Name];
  size_t room = DiskCapacity > f.Pos ? DiskCapacity - f.Pos : 0;
  size_t n = std::min<size_t>({Count, MaxTransfer, room});
  if (data.size() < f.Pos + n) data.resize(f.Pos + n);
  if (n > 0) std::memcpy(data.data() + f.Pos, Buffer, n);
  Put = static_cast<uint32_t>(n);
  f.Pos += Put;
  return 0;
}

int TFakeHost::SeekFile(TFileHandle Handle, uint32_t Pos) {
  if (int code = Injected("seek")) return code;
  Open.at(Handle).Pos = Pos;
  return 0;
}

int TFakeHost::FileSize(TFileHandle Handle, uint32_t& Size) {
  if (int code = Injected("size")) return code;
  Size = static_cast<uint32_t>(Files[Open.at(Handle).Name].size());
  return 0;
}

int TFakeHost::FilePosition(TFileHandle Handle, uint32_t& Pos) {
  if (int code = Injected("pos")) return code;
  Pos = Open.at(Handle).Pos;
  return 0;
}

bool TFakeHost::DeleteByName(const char* Name) {
  Calls.push_back(std::string("delete ") + Name);
  return Files.erase(Name) == 1;
}

namespace {

// Counts the call; nil when it is one of those that fail, else a block counted as live.
void* CountedBlock(size_t size, const std::set<int>& failing, int& calls, int& live) {
  if (failing.count(++calls) != 0) return nullptr;
  void* p = std::malloc(size);
  // Fresh memory is never zero here, so that nothing comes to depend on zeros.
  if (p != nullptr) std::memset(p, 0xa5, size), ++live;
  return p;
}

}  // namespace

void* TFakeHost::AllocHeap(size_t Size) { return CountedBlock(Size, FailHeapCalls, HeapCalls, LiveHeapBlocks); }

void TFakeHost::FreeHeap(void* P) {
  --LiveHeapBlocks;
  std::free(P);
}

void* TFakeHost::AllocGlobal(size_t Size) { return CountedBlock(Size, FailGlobalCalls, GlobalCalls, LiveGlobalBlocks); }

void TFakeHost::FreeGlobal(void* P) {
  --LiveGlobalBlocks;
  std::free(P);
}

TShortString TFakeHost::OwnModulePath() { return TShortString(OwnPath); }

TShortString TFakeHost::RawCommandTail() { return TShortString(Tail); }

int TFakeHost::ParamElementCount() { return Args ? static_cast<int>(Args->size()) : -1; }

std::string_view TFakeHost::ParamElement(int Index) { return Args->at(static_cast<size_t>(Index - 1)); }

int TFakeHost::ShowMessageBox(const char* Text, const char* Caption, unsigned Style) {
  Calls.push_back(std::string("box ") + Caption + "|" + Text);
  if ((Style & 0x0F) != MbYesNo) return IdOk;
  if (BoxAnswers.empty()) return 0;
  int answer = BoxAnswers.front();
  BoxAnswers.pop_front();
  return answer;
}

unsigned TFakeHost::CreateTempFile(const char* /*Prefix*/, char* Buffer) {
  Calls.push_back("temp " + TempName);
  if (TempFails) {
    std::strcpy(Buffer, TempFailureReason.c_str());
    return 0;
  }
  Files[TempName].clear();
  std::strcpy(Buffer, TempName.c_str());
  return 1;
}

TInstance TFakeHost::StartProgram(const char* FileName, const TSetupParams& Params, int /*Show*/) {
  std::vector<std::string> items = {FileName};
  for (int i = 0; i < Params.Count(); ++i) items.emplace_back(Params.Item(i));
  Started.push_back(items);
  std::string line;
  TShortString flat;
  if (!Args && FlatCommandLine(FileName, Params, flat)) {
    line = std::string(flat.view());
  } else {
    line = FileName;
    for (size_t i = 1; i < items.size(); ++i) line += " " + items[i];
  }
  Calls.push_back("start " + line);
  if (OnStart) OnStart(line);
  return StartResult;
}

int TFakeHost::WaitForProgram(TInstance /*Instance*/) {
  Calls.push_back("wait");
  return ExitCode;
}

uint64_t TFakeHost::MonotonicMs() {
  uint64_t now = ClockMs;
  ClockMs += ClockStepMs;
  return now;
}

bool TFakeHost::ShowProgress(const char* AppName, unsigned Percent) noexcept {
  Calls.push_back(std::string("progress-show ") + AppName + " " + std::to_string(Percent));
  return ProgressShows;
}

void TFakeHost::UpdateProgress(unsigned Percent) noexcept { Calls.push_back("progress " + std::to_string(Percent)); }

void TFakeHost::CloseProgress() noexcept { Calls.push_back("progress-close"); }

std::vector<std::string> TFakeHost::Boxes() const {
  std::vector<std::string> boxes;
  for (const std::string& c : Calls)
    if (c.rfind("box ", 0) == 0) boxes.push_back(c.substr(4));
  return boxes;
}
