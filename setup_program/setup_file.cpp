#include "setup_program/setup_file.h"

#include <algorithm>
#include <new>

#include "inflate/adler32.h"
#include "inflate/inflate_stream.h"
#include "inflate/zlib_errors.h"
#include "payload/data_block.h"
#include "payload/format.h"
#include "payload/offset_table.h"
#include "payload/setup_header.h"
#include "runtime/exceptions.h"
#include "setup_program/byte_source.h"

namespace setup_program {

namespace {

constexpr bool SameText(const char* a, const char* b) { return *a == *b && (*a == '\0' || SameText(a + 1, b + 1)); }
// The C header spells the loader's variable for C; the loader takes it from the formats.
static_assert(SameText(SETUP_PROGRAM_HANDLE_VARIABLE, SetupFileHandleVariable));

// The largest piece a block's content reaches its sink in: the inflater's buffer.
constexpr size_t PieceSize = InflateBufferSize;

[[noreturn]] void Corrupt(const std::string& what) {
  throw ESetupProgramError(TError::Corrupt, "the distribution file is damaged: " + what);
}

// A fault of the payload's readers, in the library's terms.
[[noreturn]] void Rethrow(const Exception& e, const std::string& what) {
  const TFault& f = e.Fault();
  switch (f.Kind) {
    case TFaultKind::CorruptData:
    case TFaultKind::Internal: Corrupt(what);
    case TFaultKind::OutOfMemory: throw ESetupProgramError(TError::OutOfMemory, "out of memory reading " + what);
    case TFaultKind::InOutError:
      // The file ends inside what it describes: it was cut short.
      if (f.Io.Code == TIoCode::ReadBeyondEnd) Corrupt(what + " runs past the end of the file");
      break;
    case TFaultKind::InvalidPointer:
    case TFaultKind::Refused: break;
  }
  throw ESetupProgramError(TError::Io, "cannot read " + what + " (error " + std::to_string(f.Io.Number()) + ")");
}

struct TTableCheck {
  bool Sound = false;
  std::string Why;
  TOffsetTable Table{};
};

// The loader's own checks of the file at F, and that it is the file the command line names.
TTableCheck CheckTable(TFileChannel& F, const TSetupCommandLine& c) {
  TTableCheck r;
  try {
    if (!ReadOffsetTable(F, r.Table)) {
      r.Why = "it does not end with its offset table, or its size is not the one the table gives";
      return r;
    }
    if (r.Table.Offset0 != c.Offset0 || r.Table.Offset1 != c.Offset1) {
      r.Why = "the offsets on the command line (" + std::to_string(c.Offset0) + ", " + std::to_string(c.Offset1) +
              ") are not those of the distribution file (" + std::to_string(r.Table.Offset0) + ", " +
              std::to_string(r.Table.Offset1) + ")";
      return r;
    }
    if (!CheckSetupDataID(F, r.Table)) {
      r.Why = "no setup data identifier stands at Offset0";
      return r;
    }
  } catch (const Exception& e) {
    r.Why = e.Fault().Kind == TFaultKind::InOutError ? "it cannot be read as one (error " + std::to_string(e.Fault().Io.Number()) + ")"
                                                     : "it cannot be read as one";
    return r;
  }
  r.Sound = true;
  return r;
}

// The first region start behind At among Starts, or Limit.
uint32_t EndBehind(uint32_t At, std::initializer_list<uint32_t> Starts, uint32_t Limit, bool SameCounts) {
  uint32_t end = Limit;
  for (uint32_t s : Starts)
    if ((SameCounts ? s >= At : s > At) && s < end) end = s;
  return std::max(end, At);
}

}  // namespace

class TSetupFile::TImpl {
 public:
  TSetupCommandLine CommandLine;
  std::unique_ptr<TByteSource> Source;
  std::unique_ptr<TSourceChannel> Reader;
  TFileOrigin Origin = TFileOrigin::ByPath;
  std::string Refused;
  TSetupHeaderInfo Header;
  TOffsetTable Table{};
  uint32_t TableAt = 0;
  uint32_t SetupDataEnd = 0;
  uint32_t FileDataEnd = 0;
  uint32_t NextAt = 0;  // where the next block begins
  uint32_t FirstAt = 0;  // where the first block behind the setup header begins
  bool HaveBlock = false;
  bool BlockRead = false;
  uint32_t BlockAt = 0;
  TDataBlockHeader Block{};

  void Take(std::unique_ptr<TByteSource> source, const std::string& name, const TOffsetTable& table) {
    Source = std::move(source);
    Reader = std::make_unique<TSourceChannel>(*Source, name);
    Table = table;
    TableAt = Table.TotalSize - OffsetTableSize;
    // Each region runs to the next one behind it, the offset table closing the last. An empty
    // file-data area may begin where the setup program does.
    FileDataEnd = EndBehind(Table.Offset1, {Table.OffsetEXE, Table.Offset0}, TableAt, true);
    SetupDataEnd = EndBehind(Table.Offset0, {Table.Offset1, Table.OffsetEXE}, TableAt, false);
  }

  // The setup header with the loader's own block reader and its walk of the strings: the same
  // checks, with the strings kept as ordinary strings.
  void ReadHeader() {
    TFileChannel& F = Reader->Channel();
    const uint32_t headerAt = Table.Offset0 + SetupDataIDSize;
    std::vector<uint8_t> content;
    try {
      SeekTo(F, headerAt);
      const TBlockHeaderFound found = PrecheckDataBlockHeader(F);
      const uint64_t end = uint64_t{headerAt} + DataBlockHeaderSize + found.Header.BodySize();
      if (found.Header.UncompressedSize > MaxBlockContent || end > SetupDataEnd)
        Corrupt("the setup header runs past the setup data");
      NextAt = FirstAt = static_cast<uint32_t>(end);
      content.resize(found.Header.UncompressedSize);
      ReadDataBlockBehindHeader(F, found, content.data(), static_cast<uint16_t>(content.size()));
    } catch (const Exception& e) {
      Rethrow(e, "the setup header");
    }
    const TSetupHeaderLayout l = WalkSetupHeader(content.data(), static_cast<uint32_t>(content.size()));
    if (l.Fault != TSetupHeaderFault::None) Corrupt("the setup header's strings run past its block");
    for (uint32_t i = 0; i < SetupHeaderStringCount; ++i)
      Header.Strings[i].assign(reinterpret_cast<const char*>(content.data()) + l.Strings[i].At, l.Strings[i].Size);
    Header.Fixed.assign(content.begin() + l.Fixed.At, content.end());
    Header.DisableStartupPrompt =
        Header.Fixed.size() > DisableStartupPromptByte && (Header.Fixed[DisableStartupPromptByte] & DisableStartupPromptBit) != 0;
  }
};

std::unique_ptr<TSetupFile> TSetupFile::Open(const TSetupCommandLine& CommandLine) {
  auto impl = std::make_unique<TImpl>();
  impl->CommandLine = CommandLine;
  try {
    std::string why;
    if (std::unique_ptr<TByteSource> given = TakeHandedOverSource(SETUP_PROGRAM_HANDLE_VARIABLE, why)) {
      TSourceChannel reader(*given, CommandLine.DistPath);
      const TTableCheck check = CheckTable(reader.Channel(), CommandLine);
      if (check.Sound) {
        given->KeepFromChildren();
        impl->Origin = TFileOrigin::HandedOver;
        impl->Take(std::move(given), CommandLine.DistPath, check.Table);
      } else {
        why = "the file handed over is not the one the command line describes: " + check.Why;
      }
    }
    impl->Refused = why;
    if (!impl->Source) {
      std::unique_ptr<TByteSource> opened;
      try {
        opened = OpenFileSource(CommandLine.DistPath);
      } catch (const EByteSourceError& e) {
        throw ESetupProgramError(TError::Open, e.what());
      }
      TSourceChannel reader(*opened, CommandLine.DistPath);
      const TTableCheck check = CheckTable(reader.Channel(), CommandLine);
      if (!check.Sound)
        throw ESetupProgramError(TError::NotDistribution,
                                 CommandLine.DistPath + " is not the distribution file the command line describes: " + check.Why);
      impl->Take(std::move(opened), CommandLine.DistPath, check.Table);
    }
    impl->ReadHeader();
  } catch (const std::bad_alloc&) {
    throw ESetupProgramError(TError::OutOfMemory, "out of memory opening the distribution file");
  }
  return std::unique_ptr<TSetupFile>(new TSetupFile(std::move(impl)));
}

TSetupFile::TSetupFile(std::unique_ptr<TImpl> P) : Impl(std::move(P)) {}
TSetupFile::~TSetupFile() = default;

TFileOrigin TSetupFile::Origin() const { return Impl->Origin; }
const std::string& TSetupFile::HandOverRefused() const { return Impl->Refused; }
const TSetupHeaderInfo& TSetupFile::Header() const { return Impl->Header; }

bool TSetupFile::NextBlock(TBlockInfo& Info) {
  TImpl& m = *Impl;
  if (m.HaveBlock) {
    m.NextAt = m.BlockAt + DataBlockHeaderSize + m.Block.BodySize();
    m.HaveBlock = false;
  }
  if (m.NextAt >= m.SetupDataEnd) return false;
  if (m.SetupDataEnd - m.NextAt < DataBlockHeaderSize) Corrupt("the setup data ends inside a block's header");
  TBlockHeaderFound found;
  try {
    SeekTo(m.Reader->Channel(), m.NextAt);
    found = ReadDataBlockHeader(m.Reader->Channel());
  } catch (const Exception& e) {
    Rethrow(e, "a data block");
  }
  if (!found.Sound()) Corrupt("the header of the data block at " + std::to_string(m.NextAt) + " does not match its checksum");
  if (uint64_t{m.NextAt} + DataBlockHeaderSize + found.Header.BodySize() > m.SetupDataEnd)
    Corrupt("the data block at " + std::to_string(m.NextAt) + " runs past the setup data");
  m.HaveBlock = true;
  m.BlockRead = false;
  m.BlockAt = m.NextAt;
  m.Block = found.Header;
  Info.At = m.BlockAt;
  Info.Size = m.Block.UncompressedSize;
  Info.Stored = m.Block.Stored();
  Info.NextAt = m.BlockAt + DataBlockHeaderSize + m.Block.BodySize();
  return true;
}

void TSetupFile::RewindBlocks() {
  Impl->NextAt = Impl->FirstAt;
  Impl->HaveBlock = false;
}

namespace {

// One block's stream from the file to the caller's sink, within both sizes.
struct TBlockStream {
  TByteSource& Source;
  uint64_t At;
  uint32_t SourceLeft;
  uint32_t DestLeft;
  const std::function<void(const uint8_t*, size_t)>& Sink;
};

uint16_t ReadBlockStream(void* Buf, uint16_t Count, void* Data) {
  auto& s = *static_cast<TBlockStream*>(Data);
  const uint32_t n = std::min<uint32_t>(Count, s.SourceLeft);
  if (n == 0) return 0;
  size_t got = 0;
  try {
    got = s.Source.ReadAt(s.At, Buf, n);
  } catch (const EByteSourceError& e) {
    RaiseInOutError(IoSystemError(e.Code));
  }
  if (got < n) RaiseInOutError(IoFault(TIoCode::ReadBeyondEnd));
  s.At += n;
  s.SourceLeft -= n;
  return static_cast<uint16_t>(n);
}

uint16_t WriteBlockStream(const void* Buf, uint16_t Count, void* Data) {
  auto& s = *static_cast<TBlockStream*>(Data);
  const uint32_t n = std::min<uint32_t>(Count, s.DestLeft);
  if (n > 0) s.Sink(static_cast<const uint8_t*>(Buf), n);
  s.DestLeft -= n;
  return static_cast<uint16_t>(n);
}

}  // namespace

void TSetupFile::ReadBlock(const std::function<void(const uint8_t* Data, size_t Size)>& Sink) {
  TImpl& m = *Impl;
  if (!m.HaveBlock || m.BlockRead)
    throw ESetupProgramError(TError::Argument, "no block to read: NextBlock comes first, and each block is read once");
  m.BlockRead = true;
  const TDataBlockHeader& h = m.Block;
  const std::string what = "the data block at " + std::to_string(m.BlockAt);
  TBlockStream stream{*m.Source, uint64_t{m.BlockAt} + DataBlockHeaderSize, h.BodySize(), h.UncompressedSize, Sink};
  uint32_t adler = 0;
  try {
    if (h.Stored()) {
      std::vector<uint8_t> piece(std::min<size_t>(PieceSize, h.UncompressedSize));
      TAdler32 sum;
      while (stream.SourceLeft > 0) {
        const uint16_t n = ReadBlockStream(piece.data(), static_cast<uint16_t>(piece.size()), &stream);
        sum.Update(piece.data(), n);
        WriteBlockStream(piece.data(), n, &stream);
      }
      adler = sum.Value();
    } else {
      if (!InflateStream(ReadBlockStream, WriteBlockStream, &stream, adler)) Corrupt(what + " holds more than its stated size");
      // Every byte of the content, not a shorter stream whose checksum happens to match.
      if (stream.DestLeft != 0) Corrupt(what + " holds less than its stated size");
    }
  } catch (const Exception& e) {
    Rethrow(e, what);
  } catch (const std::bad_alloc&) {
    throw ESetupProgramError(TError::OutOfMemory, "out of memory reading " + what);
  }
  if (adler != h.DataAdler) Corrupt(what + " does not match its checksum");
}

std::vector<uint8_t> TSetupFile::ReadBlockContent(size_t MaxSize) {
  TImpl& m = *Impl;
  if (m.HaveBlock && !m.BlockRead && m.Block.UncompressedSize > MaxSize)
    throw ESetupProgramError(TError::TooLarge, "the data block at " + std::to_string(m.BlockAt) + " holds " +
                                                   std::to_string(m.Block.UncompressedSize) + " bytes, more than the " +
                                                   std::to_string(MaxSize) + " it may");
  std::vector<uint8_t> content;
  if (m.HaveBlock) content.reserve(m.Block.UncompressedSize);
  ReadBlock([&](const uint8_t* data, size_t size) { content.insert(content.end(), data, data + size); });
  return content;
}

uint32_t TSetupFile::FileDataSize() const { return Impl->FileDataEnd - Impl->Table.Offset1; }

void TSetupFile::ReadFileData(uint64_t Pos, void* Buffer, size_t Count) {
  const uint64_t size = FileDataSize();
  if (Pos > size || Count > size - Pos)
    throw ESetupProgramError(TError::Range, std::to_string(Count) + " bytes at " + std::to_string(Pos) +
                                                " lie beyond the end of the file-data area (" + std::to_string(size) +
                                                " bytes)");
  size_t got = 0;
  try {
    got = Impl->Source->ReadAt(Impl->Table.Offset1 + Pos, Buffer, Count);
  } catch (const EByteSourceError& e) {
    throw ESetupProgramError(TError::Io, std::string("cannot read the file-data area: ") + e.what());
  }
  if (got < Count) Corrupt("the file-data area runs past the end of the file");
}

}  // namespace setup_program
