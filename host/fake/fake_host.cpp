#include "host/fake/fake_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/exceptions.h"

int TFakeHost::Injected(const std::string& op) {
  int n = ++Counts[op];
  auto byOp = Failures.find(op);
  if (byOp == Failures.end()) return 0;
  auto hit = byOp->second.find(n);
  return hit == byOp->second.end() ? 0 : hit->second;
}

int TFakeHost::OpenFile(const char* name, bool forWrite, TFileHandle& handle) {
  Calls.push_back(std::string(forWrite ? "open-write " : "open-read ") + name);
  if (int code = Injected("open")) return code;
  if (forWrite) {
    Files[name].clear();
  } else if (Files.find(name) == Files.end()) {
    return 2;
  }
  handle = NextHandle++;
  Open[handle] = TOpenFile{name, 0, forWrite};
  return 0;
}

int TFakeHost::CloseFile(TFileHandle handle) {
  Calls.push_back("close " + Open.at(handle).Name);
  Open.erase(handle);
  return Injected("close");
}

int TFakeHost::ReadFile(TFileHandle handle, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  if (int code = Injected("read")) return code;
  TOpenFile& f = Open.at(handle);
  if (f.Write) return 5;
  const TBytes& data = Files[f.Name];
  if (f.Pos < data.size() && count > 0) {
    size_t n = std::min<size_t>({count, MaxTransfer, data.size() - f.Pos});
    std::memcpy(buffer, data.data() + f.Pos, n);
    got = static_cast<uint32_t>(n);
    f.Pos += got;
  }
  return 0;
}

int TFakeHost::WriteFile(TFileHandle handle, const void* buffer, uint32_t count, uint32_t& put) {
  put = 0;
  if (int code = Injected("write")) return code;
  TOpenFile& f = Open.at(handle);
  if (!f.Write) return 5;
  TBytes& data = Files[f.Name];
  size_t room = DiskCapacity > f.Pos ? DiskCapacity - f.Pos : 0;
  size_t n = std::min<size_t>({count, MaxTransfer, room});
  if (data.size() < f.Pos + n) data.resize(f.Pos + n);
  if (n > 0) std::memcpy(data.data() + f.Pos, buffer, n);
  put = static_cast<uint32_t>(n);
  f.Pos += put;
  return 0;
}

int TFakeHost::SeekFile(TFileHandle handle, uint32_t pos) {
  if (int code = Injected("seek")) return code;
  Open.at(handle).Pos = pos;
  return 0;
}

int TFakeHost::FileSize(TFileHandle handle, uint32_t& size) {
  if (int code = Injected("size")) return code;
  size = static_cast<uint32_t>(Files[Open.at(handle).Name].size());
  return 0;
}

int TFakeHost::FilePosition(TFileHandle handle, uint32_t& pos) {
  if (int code = Injected("pos")) return code;
  pos = Open.at(handle).Pos;
  return 0;
}

bool TFakeHost::DeleteByName(const char* name) {
  Calls.push_back(std::string("delete ") + name);
  return Files.erase(name) == 1;
}

void* TFakeHost::AllocHeap(size_t size) {
  if (FailHeapCalls.count(++HeapCalls) != 0) return nullptr;
  void* p = std::malloc(size);
  // Fresh memory is never zero here, so that nothing comes to depend on zeros.
  if (p != nullptr) std::memset(p, 0xa5, size), ++LiveHeapBlocks;
  return p;
}

void TFakeHost::FreeHeap(void* p) {
  --LiveHeapBlocks;
  std::free(p);
}

void* TFakeHost::AllocGlobal(size_t size) {
  if (FailGlobalCalls.count(++GlobalCalls) != 0) return nullptr;
  void* p = std::malloc(size);
  if (p != nullptr) std::memset(p, 0xa5, size), ++LiveGlobalBlocks;
  return p;
}

void TFakeHost::FreeGlobal(void* p) {
  --LiveGlobalBlocks;
  std::free(p);
}

TShortString TFakeHost::OwnModulePath() { return TShortString(OwnPath); }

TShortString TFakeHost::RawCommandTail() { return TShortString(Tail); }

int TFakeHost::ShowMessageBox(const char* text, const char* caption, unsigned style) {
  Calls.push_back(std::string("box ") + caption + "|" + text);
  if ((style & 0x0F) != MbYesNo) return IdOk;
  if (BoxAnswers.empty()) return 0;
  int answer = BoxAnswers.front();
  BoxAnswers.pop_front();
  return answer;
}

unsigned TFakeHost::CreateTempFile(const char* /*prefix*/, char* buffer) {
  Calls.push_back("temp " + TempName);
  if (TempFails) return 0;
  Files[TempName].clear();
  std::strcpy(buffer, TempName.c_str());
  return 1;
}

TInstance TFakeHost::StartProgram(const char* commandLine, int /*show*/) {
  Calls.push_back(std::string("start ") + commandLine);
  if (OnStart) OnStart(commandLine);
  return StartResult;
}

int TFakeHost::WaitForProgram(TInstance /*instance*/) {
  Calls.push_back("wait");
  return ExitCode;
}

std::vector<std::string> TFakeHost::Boxes() const {
  std::vector<std::string> boxes;
  for (const std::string& c : Calls)
    if (c.rfind("box ", 0) == 0) boxes.push_back(c.substr(4));
  return boxes;
}
