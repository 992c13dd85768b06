#include "host/fake/fake_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/win32/win32_command_line.h"

TFakeHost::TFakeHost() : PreviousSource(SetMemorySource(this)) {}

TFakeHost::~TFakeHost() { SetMemorySource(PreviousSource); }

TIoError TFakeHost::Injected(const std::string& Op) {
  int n = ++Counts[Op];
  auto byOp = Failures.find(Op);
  if (byOp == Failures.end()) return IoOk();
  auto hit = byOp->second.find(n);
  return hit == byOp->second.end() ? IoOk() : hit->second;
}

TFileChannel TFakeHost::ChannelOf(TFileHandle Handle, uint32_t Unit) {
  TFileChannel f;
  f.Device = this;
  f.Handle = Handle;
  f.WriteUnit = Unit;
  return f;
}

TIoError TFakeHost::OpenRead(const char* Name, TFaultFile File, TFileChannel& F) {
  Calls.push_back(std::string("open-read ") + Name);
  if (TIoError error = Injected("open")) return error;
  if (Files.find(Name) == Files.end()) return IoFault(TIoCode::FileNotFound);
  TFileHandle handle = NextHandle++;
  Open[handle] = TOpenFile{Name, 0, false};
  F = ChannelOf(handle, 1);
  F.File = File;
  return IoOk();
}

TIoError TFakeHost::Close(TFileHandle Handle) {
  Calls.push_back("close " + Open.at(Handle).Name);
  Open.erase(Handle);
  return Injected("close");
}

TIoError TFakeHost::Read(TFileHandle Handle, void* Buffer, uint32_t Count, uint32_t& Got) {
  Got = 0;
  if (TIoError error = Injected("read")) return error;
  TOpenFile& f = Open.at(Handle);
  if (f.Write) return IoFault(TIoCode::AccessDenied);
  const TBytes& data = Files[f.Name];
  if (f.Pos < data.size() && Count > 0) {
    size_t n = std::min<size_t>({Count, MaxTransfer, data.size() - f.Pos});
    std::memcpy(Buffer, data.data() + f.Pos, n);
    Got = static_cast<uint32_t>(n);
    f.Pos += Got;
  }
  return IoOk();
}

TIoError TFakeHost::Write(TFileHandle Handle, const void* Buffer, uint32_t Count, uint32_t& Put) {
  Put = 0;
  if (TIoError error = Injected("write")) return error;
  TOpenFile& f = Open.at(Handle);
  if (!f.Write) return IoFault(TIoCode::AccessDenied);
  TBytes& data = Files[f.Name];
  size_t room = DiskCapacity > f.Pos ? DiskCapacity - f.Pos : 0;
  size_t n = std::min<size_t>({Count, MaxTransfer, room});
  if (data.size() < f.Pos + n) data.resize(f.Pos + n);
  if (n > 0) std::memcpy(data.data() + f.Pos, Buffer, n);
  Put = static_cast<uint32_t>(n);
  f.Pos += Put;
  return IoOk();
}

TIoError TFakeHost::Seek(TFileHandle Handle, uint32_t Pos) {
  if (TIoError error = Injected("seek")) return error;
  Open.at(Handle).Pos = Pos;
  return IoOk();
}

TIoError TFakeHost::Size(TFileHandle Handle, uint32_t& Size) {
  if (TIoError error = Injected("size")) return error;
  Size = static_cast<uint32_t>(Files[Open.at(Handle).Name].size());
  return IoOk();
}

TIoError TFakeHost::Position(TFileHandle Handle, uint32_t& Pos) {
  if (TIoError error = Injected("pos")) return error;
  Pos = Open.at(Handle).Pos;
  return IoOk();
}

void* TFakeHost::Take(TMemoryPool Pool, size_t Size) {
  const bool buffers = Pool == TMemoryPool::Buffers;
  int& calls = buffers ? BufferCalls : ZlibCalls;
  if ((buffers ? FailBufferCalls : FailZlibCalls).count(++calls) != 0) return nullptr;
  void* p = std::malloc(Size);
  // Fresh memory is never zero here, so that nothing comes to depend on zeros.
  if (p != nullptr) {
    std::memset(p, 0xa5, Size);
    ++(buffers ? LiveBufferBlocks : LiveZlibBlocks);
  }
  return p;
}

void TFakeHost::Give(TMemoryPool Pool, void* P) {
  --(Pool == TMemoryPool::Buffers ? LiveBufferBlocks : LiveZlibBlocks);
  std::free(P);
}

TOwnPath TFakeHost::OwnModulePath(TShortString& Path) {
  Path = TShortString(OwnPath);
  return OwnPathResult;
}

int TFakeHost::ParamTextCount() { return Args ? static_cast<int>(Args->size()) : 1; }

TParamText TFakeHost::ParamText(int Index) {
  if (Args) return {TParamForm::Whole, Args->at(static_cast<size_t>(Index))};
  // What the platform gives: at most 255 characters.
  TailText = TShortString(Tail);
  return {TParamForm::CommandTail, TailText.view()};
}

TAnswer TFakeHost::Ask(const char* Question, const char* Caption) {
  Calls.push_back(std::string("box ") + Caption + "|" + Question);
  if (Answers.empty()) return TAnswer::NotAsked;
  TAnswer answer = Answers.front();
  Answers.pop_front();
  return answer;
}

void TFakeHost::ShowError(const char* Text, const char* Caption) {
  Calls.push_back(std::string("box ") + Caption + "|" + Text);
}

bool TFakeHost::CreateTempProgram(const char* /*Prefix*/, TTempProgram& Program, TTempFailure& Failure) {
  Calls.push_back("temp " + TempName);
  if (TempFails) {
    Failure = TempFailure;
    return false;
  }
  Files[TempName].clear();
  Program.Path = TShortString(TempName);
  Program.Id = 1;
  return true;
}

TIoError TFakeHost::OpenTempWriter(TTempProgram& Program, TFileChannel& Writer) {
  const std::string name(Program.Path.view());
  Calls.push_back("open-write " + name);
  if (TIoError error = Injected("open")) return error;
  Files[name].clear();
  TFileHandle handle = NextHandle++;
  Open[handle] = TOpenFile{name, 0, true};
  Writer = ChannelOf(handle, WriteUnit);
  Writer.File = TFaultFile::TempFile;
  return IoOk();
}

TArgsFit TFakeHost::FitProgramArgs(const TTempProgram& Program, const TArgList& Items) {
  if (Args) return {};
  return FitFlatCommandLine(Program.Path.view(), Items);
}

namespace {

// The items as the one-text command line carries them, each alone.
std::vector<std::string> FlatItems(const TArgList& args) {
  std::vector<std::string> items;
  for (int i = 0; i < args.Count(); ++i) {
    TArgList one;
    one.Add(args.Item(i), args.Form(i));
    items.emplace_back(FlatParams(one).view());
  }
  return items;
}

}  // namespace

bool TFakeHost::HandOverFile(const TFileChannel& Reader, const char* Variable) {
  auto file = Open.find(Reader.Handle);
  Calls.push_back("hand-over " + (file != Open.end() ? file->second.Name : std::string("?")) + " " + Variable);
  HandedOver = Reader.Handle;
  return true;
}

TStartResult TFakeHost::StartProgram(TTempProgram& Program, const TArgList& Params, TStartedProgram& Running) {
  HandedOverOpenAtStart = HandedOver != 0 && Open.count(HandedOver) != 0;
  const std::string fileName(Program.Path.view());
  std::vector<std::string> items = {fileName};
  std::string line;
  TShortString flat;
  bool carried = true;
  if (!Args) {
    for (std::string& item : FlatItems(Params)) items.push_back(std::move(item));
    carried = FlatCommandLine(fileName, Params, flat);
  } else {
    for (int i = 0; i < Params.Count(); ++i) items.emplace_back(Params.Item(i));
  }
  if (!Args && carried) {
    line = std::string(flat.view());
  } else {
    line = fileName;
    for (size_t i = 1; i < items.size(); ++i) line += " " + items[i];
  }
  Started.push_back(items);
  Calls.push_back("start " + line);
  if (OnStart) OnStart(line);
  if (!carried) return TStartResult::CannotRun;
  if (StartResult == TStartResult::Started) Running.Id = 1;
  return StartResult;
}

int TFakeHost::WaitForProgram(TStartedProgram& /*Started*/) {
  HandedOverOpenAtWait = HandedOver != 0 && Open.count(HandedOver) != 0;
  Calls.push_back("wait");
  return ExitCode;
}

bool TFakeHost::RemoveTempProgram(TTempProgram& Program) {
  const std::string name(Program.Path.view());
  Calls.push_back("delete " + name);
  Program = TTempProgram();
  return Files.erase(name) == 1;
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
