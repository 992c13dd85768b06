// Fuzz target: any bytes as a distribution file, run through the whole main sequence on the
// scripted host. Nothing may crash, leak, read or write out of bounds, leave a file open or a
// temporary file behind; an error box means exit 1 and nothing started; and a setup program
// that is started is exactly what the file's stream inflates to, with the table's AdlerEXE.
//
// The loader never reads its own image, so the stub's first bytes script the host: byte 0
// bit 0 an empty command tail (else "/SP-"), bit 1 the answer No, bit 2 no answer at all,
// bit 3 no temporary file, bit 4 a start that fails, bit 5 transfers of 7 bytes (on a disk of
// 4 KB, so that a large setup program does not take the fuzzer's time), bit 6 a disk that
// holds 100 bytes, bit 7 a path of the loader's own that holds a quote; byte 1 a file
// operation (1 to 7) that fails on its byte 2'th call; byte 3 and byte 4 the heap and the
// global allocation that fail; byte 5 that many characters more in the command tail. A
// missing byte is 0.
//
// Inputs are mutated as distribution files (dist_mutator_hooks.cpp).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/fake/fake_host.h"
#include "host/host.h"
#include "inflate/adler32.h"
#include "loader/main_sequence.h"
#include "payload/format.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr int SetupExitCode = 77;

void Script(TFakeHost& host, const uint8_t* data, size_t size) {
  auto byte = [&](size_t i) -> uint8_t { return i < size ? data[i] : 0; };
  const uint8_t flags = byte(0);
  host.Tail = flags & 0x01 ? "" : "/SP-";
  if (byte(5) != 0) host.Tail += " /DIR=" + std::string(byte(5), 'd');
  if (flags & 0x80) host.OwnPath = "/dist/\"setup\".exe";
  if ((flags & 0x04) == 0) host.Answers = {flags & 0x02 ? TAnswer::No : TAnswer::Yes};
  host.TempFails = (flags & 0x08) != 0;
  host.StartResult = flags & 0x10 ? TStartResult::CannotRun : TStartResult::Started;
  // A hostile UncompressedSizeEXE must not exhaust the machine.
  host.DiskCapacity = flags & 0x40 ? 100 : flags & 0x20 ? 4096 : 1 << 20;
  if (flags & 0x20) host.MaxTransfer = 7;
  static const char* const ops[] = {"open", "close", "read", "write", "seek", "size", "pos"};
  if (byte(1) >= 1 && byte(1) <= 7) host.FailOn(ops[byte(1) - 1], byte(2), IoFault(TIoCode::AccessDenied));
  if (byte(3) != 0) host.FailBufferCalls.insert(byte(3));
  if (byte(4) != 0) host.FailZlibCalls.insert(byte(4));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFakeHost host;
  THostScope scope(host);
  Script(host, data, fuzz::StubSize(data, size));
  host.Files[host.OwnPath].assign(data, data + size);
  host.ExitCode = SetupExitCode;

  bool started = false;
  host.OnStart = [&](const auto&...) {
    started = true;
    // Only the program the stream holds, and only when it is the one the table describes, may
    // even be tried.
    const TOffsetTable t = DecodeOffsetTable(data + size - OffsetTableSize);
    const fuzz::TBytes& program = host.Files.at(host.TempName);
    const size_t at = t.OffsetEXE < size ? t.OffsetEXE : size;
    const fuzz::TInflated stream = fuzz::InflateBytes(data + at, std::min<size_t>(t.CompressedSizeEXE, size - at),
                                                      t.UncompressedSizeEXE);
    if (!stream.Ended || program != stream.Out || Adler32Of(program.data(), program.size()) != t.AdlerEXE)
      std::abort();
  };
  const int code = RunMainSequence();
  host.OnStart = nullptr;

  // A start the host refuses is no run.
  const bool ran = started && host.StartResult == TStartResult::Started;
  bool errorBox = false;
  for (const std::string& box : host.Boxes()) errorBox |= box.rfind("Error|", 0) == 0;
  if (host.OpenHandles() != 0 || host.Files.count(host.TempName) != 0 || host.LiveBufferBlocks != 0 ||
      host.LiveZlibBlocks != 0 || ran != (code == SetupExitCode) || (code == 1 && (!errorBox || ran)))
    std::abort();
  return 0;
}
