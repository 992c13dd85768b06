#include "writer/dist_composer.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

namespace writer {

uint32_t Fit32(uint64_t Value, const char* What) {
  if (Value > Max32) throw std::runtime_error(std::string(What) + " does not fit 32 bits");
  return static_cast<uint32_t>(Value);
}

TDistComposer::TDistComposer(TSink ToSink) : Sink(std::move(ToSink)) {}

TDistComposer::~TDistComposer() = default;

void TDistComposer::Write(const uint8_t* Data, size_t Size) {
  if (Size == 0) return;
  Sink(Data, Size);
  Pos += Size;
}

void TDistComposer::BeginFileData() { FileDataAt = Pos; }

void TDistComposer::BeginSetupProgram(int Level) {
  ProgramAt = Pos;
  Adler = TAdler32();
  Deflater = std::make_unique<TDeflater>(Level, [this](const uint8_t* p, size_t n) { Write(p, n); });
}

void TDistComposer::AddSetupProgram(const uint8_t* Data, size_t Size) {
  Deflater->Write(Data, Size);
  Adler.Update(Data, Size);
}

void TDistComposer::EndSetupProgram() {
  Deflater->Finish();
  StreamSize = Deflater->BytesOut();
  ProgramSize = Deflater->BytesIn();
  ProgramAdler = Adler.Value();
  Deflater.reset();
}

void TDistComposer::WriteSetupStream(const TBytes& Stream, const TBytes& Program) {
  ProgramAt = Pos;
  Write(Stream);
  StreamSize = Stream.size();
  ProgramSize = Program.size();
  ProgramAdler = Adler32Of(Program.data(), Program.size());
}

void TDistComposer::BeginSetupData(const uint8_t* ID, size_t Size) {
  SetupDataAt = Pos;
  Write(ID, Size);
}

TOffsetTable TDistComposer::Table() const {
  TOffsetTable t{};
  std::copy(std::begin(OffsetTableID), std::end(OffsetTableID), t.ID);
  t.TotalSize = Fit32(Pos + OffsetTableSize, "the distribution file");
  t.OffsetEXE = Fit32(ProgramAt, "the setup program's position");
  t.CompressedSizeEXE = Fit32(StreamSize, "the setup program's stream");
  t.UncompressedSizeEXE = Fit32(ProgramSize, "the setup program");
  t.AdlerEXE = ProgramAdler;
  t.Offset0 = Fit32(SetupDataAt, "the setup data's position");
  t.Offset1 = Fit32(FileDataAt, "the file-data area's position");
  return t;
}

void TDistComposer::WriteOffsetTable(const TOffsetTable& Table) {
  uint8_t raw[OffsetTableSize];
  EncodeOffsetTable(Table, raw);
  Write(raw, sizeof raw);
}

}  // namespace writer
