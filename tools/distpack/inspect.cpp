#include "tools/distpack/inspect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>

#include "inflate/adler32.h"
#include "inflate/inflate_stream.h"
#include "inflate/zlib_errors.h"
#include "loader/fault_text.h"
#include "payload/data_block.h"
#include "payload/image_machine.h"
#include "payload/offset_table.h"
#include "payload/pe_format.h"
#include "payload/pe_image.h"
#include "payload/setup_header.h"
#include "payload/stub_mark.h"
#include "runtime/exceptions.h"
#include "runtime/text/shown_string.h"
#include "setup_program/byte_source.h"
#include "tools/common/block_reader.h"
#include "tools/common/file_data_reader.h"
#include "tools/common/manifest_check.h"
#include "tools/distpack/setup_check.h"
#include "zlib.h"

namespace distpack {

namespace {

constexpr size_t FileChunk = 64 * 1024;

const char kFile[] = "file";
const char kStub[] = "stub";
const char kCertificates[] = "certificate table";
const char kTable[] = "offset table";
const char kSetupData[] = "setup data";
const char kProgram[] = "setup program";
const char kFileData[] = "file-data area";

struct EProblem {
  TProblem P;
};

[[noreturn]] void Fail(const char* region, uint64_t at, std::string field, std::string stored, std::string computed,
                       std::string what) {
  throw EProblem{TProblem{region, at, std::move(field), std::move(stored), std::move(computed), std::move(what)}};
}

std::string Dec(uint64_t v) { return std::to_string(v); }

std::string HexBytes(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    if (i > 0) s += ' ';
    s += b;
  }
  return s;
}

// The setup program inflated to nowhere: the loader's own source callback over the stream,
// and a destination that only counts, up to the 32 bits UncompressedSizeEXE holds, and keeps
// the program's first ImageHeadSize bytes, which tell what kind of program it is.
struct TCountingIO {
  TDecompressIO Source;
  uint64_t Written = 0;
  uint8_t Head[ImageHeadSize];
};

uint16_t ReadStream(void* Buf, uint16_t Count, void* Data) {
  return ReadFromSource(Buf, Count, &static_cast<TCountingIO*>(Data)->Source);
}

uint16_t CountOutput(const void* Buf, uint16_t Count, void* Data) {
  auto& io = *static_cast<TCountingIO*>(Data);
  const uint64_t n = std::min<uint64_t>(Count, Max32 - io.Written);
  if (io.Written < ImageHeadSize)
    std::memcpy(io.Head + io.Written, Buf, static_cast<size_t>(std::min<uint64_t>(n, ImageHeadSize - io.Written)));
  io.Written += n;
  return static_cast<uint16_t>(n);
}

// Every fault in inspect's words: the system's own, and for the corrupt streams zlib tells
// apart by its result code, which: "needs more input" once the source has ended (Z_BUF_ERROR),
// that the stated size ends before the stream does; Z_NEED_DICT, the preset dictionary.
std::string Words(const Exception& e) {
  std::string text(FaultMessage(e.Fault()).view());
  if (e.Fault().Kind == TFaultKind::CorruptData && e.Fault().ZlibResult == Z_BUF_ERROR)
    text += "; the stream is cut short by its stated size";
  if (e.Fault().Kind == TFaultKind::CorruptData && e.Fault().ZlibResult == Z_NEED_DICT)
    text += "; the stream asks for a preset dictionary";
  return text;
}

class TInspector {
 public:
  TInspector(const std::string& path, TInspectSink& sink) : Path(path), Sink(sink) { Content.reserve(MaxBlockContent); }
  ~TInspector() {
    if (Reader.IsOpen()) {
      try {
        CloseChannel(Reader);
      } catch (const Exception&) {
        // Nothing was written; there is nothing to lose.
      }
    }
  }

  int Run() {
    try {
      Open();
      NameStubProcessor();
      FindEnd();
      ReadTable();
      CheckTableLayout();
      ListRegions();
      CheckSetupDataIdentifier();
      WalkSetupData();
      CrossCheckWithLoader();
      CheckFileDataLayout();
      CheckProgram();
      CheckFiles();
      CheckStubAndSetupProgram();
    } catch (const EProblem& e) {
      Sink.End(&e.P);
      return 1;
    } catch (const Exception& e) {
      TProblem p{Region, RegionAt, "", "", "", Words(e)};
      Sink.End(&p);
      return 1;
    } catch (const std::bad_alloc&) {
      TProblem p{Region, RegionAt, "", "", "", Words(EOutOfMemory())};
      Sink.End(&p);
      return 1;
    }
    Sink.End(nullptr);
    return 0;
  }

 private:
  void At(const char* region, uint64_t at) {
    Region = region;
    RegionAt = at;
  }

  void Open() {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(Path, ec);
    if (ec) Fail(kFile, 0, "", "", "", "cannot read the file: " + ec.message());
    FileSize = size;
    if (FileSize > Max32)
      Fail(kTable, 0, "TotalSize", "", Dec(FileSize),
           "the file is larger than the 4,294,967,295 bytes a 32-bit TotalSize describes");
    // Read through a source of its own, by position, whatever the path's length.
    try {
      Source = setup_program::OpenFileSource(Path);
    } catch (const setup_program::EByteSourceError& e) {
      Fail(kFile, 0, "", "", "", std::string("cannot read the file: ") + e.what());
    }
    Channel = std::make_unique<setup_program::TSourceChannel>(*Source, Path);
    Reader = Channel->Channel();
    Sink.FileSize(Path, FileSize);
  }

  // What the stub's header says it runs on, and its mark: checked once everything the loader
  // reads has been.
  void NameStubProcessor() {
    At(kFile, 0);
    const TImageBytes image = ImageBytesOf(Reader, static_cast<uint32_t>(FileSize));
    StubImage = ReadImageMachine(image);
    Mark = ReadStubMark(image);
    Sink.Stub(StubImage, Mark);
    Sink.Resources(ListResources(image));
  }

  // Where the distribution file ends, by the loader's own rule, and the certificate table a
  // signing tool put behind it.
  void FindEnd() {
    At(kCertificates, 0);
    const TImageBytes image = ImageBytesOf(Reader, static_cast<uint32_t>(FileSize));
    Dist = FindDistributionEnd(image);
    Sink.CertificateTable(Dist);
    const TCertificateDirectory& d = Dist.Certificates;
    if (d.WithinFile(Dist.FileSize)) {
      At(kCertificates, d.Offset);
      const TCertificateWalk walk = WalkCertificateTable(
          image, d, [](const TWinCertificate& e, void* sink) { static_cast<TInspectSink*>(sink)->Certificate(e); }, &Sink);
      const TWinCertificate& e = walk.Entry;
      const std::string entry = "entry at " + Dec(e.At);
      const uint64_t left = uint64_t{d.Offset} + d.Size - e.At;
      switch (walk.Fault) {
        case TCertificateFault::None:
        case TCertificateFault::OutsideFile:
          break;
        case TCertificateFault::HeaderCut:
          Fail(kCertificates, e.At, entry, Dec(left) + " bytes", "at least " + Dec(pe::WinCertificateHeaderSize) + " bytes",
               "the certificate table ends inside an entry's header");
        case TCertificateFault::LengthTooShort:
          Fail(kCertificates, e.At, entry + " dwLength", Dec(e.Length), "at least " + Dec(pe::WinCertificateHeaderSize),
               "an entry is shorter than its own header");
        case TCertificateFault::PastTableEnd:
          Fail(kCertificates, e.At, entry + " dwLength", Dec(e.Length), "at most " + Dec(left),
               "an entry runs past the end of the certificate table");
      }
    }
    if (!Dist.Found)
      Fail(kCertificates, d.Offset, "padding", "", "",
           "the certificate table closes the file, but no offset table whose TotalSize says so ends at its start or up "
           "to " + Dec(pe::MaxSigningPadding) +
               " zero bytes before it (a byte changed before the table, or padding that is not zero?)");
  }

  void ReadTable() {
    const uint64_t end = Dist.End;
    if (end < OffsetTableSize)
      Fail(kTable, 0, "", Dec(end) + " bytes", "at least " + Dec(OffsetTableSize) + " bytes",
           "the file is too short to end with an offset table");
    TableAt = end - OffsetTableSize;
    At(kTable, TableAt);
    uint8_t raw[OffsetTableSize];
    SeekTo(Reader, static_cast<uint32_t>(TableAt));
    ReadExact(Reader, raw, sizeof raw);
    Table = DecodeOffsetTable(raw);
    Sink.Table(TableAt, Table);
    namespace f = offset_table_field;
    if (std::memcmp(Table.ID, OffsetTableID, sizeof OffsetTableID) != 0)
      Fail(kTable, TableAt + f::ID, "ID", HexBytes(Table.ID, sizeof Table.ID), HexBytes(OffsetTableID, sizeof OffsetTableID),
           "the last " + Dec(OffsetTableSize) +
               " bytes do not begin with the offset table's identifier (cut short, or bytes appended?)" + UnsignedNote());
    if (Table.TotalSize != end)
      Fail(kTable, TableAt + f::TotalSize, "TotalSize", Dec(Table.TotalSize), Dec(end), "TotalSize is not the file's size");
  }

  // Why a certificate table that the PE header names did not set the end: what an offset table
  // missing at the file's end may come from.
  std::string UnsignedNote() const {
    const TCertificateDirectory& d = Dist.Certificates;
    if (d.Empty()) return "";
    const std::string table = "; the certificate table at " + Dec(d.Offset) + ", " + Dec(d.Size) + " bytes, ";
    if (d.WithinFile(Dist.FileSize))
      return table + "does not close the file: bytes were appended after signing";
    return table + "runs beyond the file's end: the file was cut short after signing";
  }

  // What the table says must fit the file and not overlap, before anything is read by it.
  void CheckTableLayout() {
    namespace f = offset_table_field;
    const uint64_t exe = Table.OffsetEXE, cse = Table.CompressedSizeEXE, off0 = Table.Offset0, off1 = Table.Offset1;
    const uint64_t exeEnd = exe + cse;
    if (off1 > TableAt)
      Fail(kTable, TableAt + f::Offset1, "Offset1", Dec(off1), "at most " + Dec(TableAt), "the file-data area would begin behind the offset table");
    if (exe > TableAt)
      Fail(kTable, TableAt + f::OffsetEXE, "OffsetEXE", Dec(exe), "at most " + Dec(TableAt), "the setup program would begin behind the offset table");
    if (exeEnd > TableAt)
      Fail(kTable, TableAt + f::CompressedSizeEXE, "CompressedSizeEXE", Dec(cse), "at most " + Dec(TableAt - exe),
           "the setup program's stream would run into the offset table");
    if (off0 + SetupDataIDSize > TableAt)
      Fail(kTable, TableAt + f::Offset0, "Offset0", Dec(off0), "at most " + Dec(TableAt - SetupDataIDSize),
           "SetupDataID at Offset0 would run into the offset table");
    if (off0 < exeEnd && exe < off0 + SetupDataIDSize)
      Fail(kTable, TableAt + f::Offset0, "Offset0", Dec(off0), "",
           "the setup data at Offset0 overlaps the setup program's stream (" + Dec(cse) + " bytes at OffsetEXE " + Dec(exe) + ")");
    if (exe < off1 && off1 < exeEnd)
      Fail(kTable, TableAt + f::Offset1, "Offset1", Dec(off1), "",
           "the file-data area would begin inside the setup program's stream (" + Dec(cse) + " bytes at OffsetEXE " + Dec(exe) + ")");
    if (off0 < off1 && off1 < off0 + SetupDataIDSize)
      Fail(kTable, TableAt + f::Offset1, "Offset1", Dec(off1), "", "the file-data area would begin inside SetupDataID");
    // In the order a distribution file is built in, the stream ends where the setup data begins.
    Canonical = off1 <= exe && exe < off0;
    if (Canonical && exeEnd != off0)
      Fail(kTable, TableAt + f::CompressedSizeEXE, "OffsetEXE + CompressedSizeEXE", Dec(exeEnd), Dec(off0),
           "the setup program's stream (" + Dec(cse) + " bytes at OffsetEXE " + Dec(exe) +
               ") does not end where the setup data begins (Offset0)");
    SetupEnd = TableAt;
    for (uint64_t start : {exe, off1})
      if (start > off0 && start < SetupEnd) SetupEnd = start;
  }

  void ListRegions() {
    std::vector<TRegionInfo> r = {{"file-data area", Table.Offset1, 0},
                                  {"setup program", Table.OffsetEXE, 0},
                                  {"setup data", Table.Offset0, 0}};
    std::stable_sort(r.begin(), r.end(), [](const TRegionInfo& a, const TRegionInfo& b) { return a.At < b.At; });
    r.insert(r.begin(), TRegionInfo{"stub", 0, 0});
    r.push_back(TRegionInfo{"offset table", TableAt, OffsetTableSize});
    if (Dist.Signed) {
      if (Dist.Padding() > 0) r.push_back(TRegionInfo{"signing padding", Dist.End, Dist.Padding()});
      r.push_back(TRegionInfo{"certificate table", Dist.Certificates.Offset, Dist.Certificates.Size});
    }
    for (size_t i = 0; i + 1 < r.size(); ++i) r[i].Size = r[i + 1].At - r[i].At;
    Sink.Regions(r);
  }

  void CheckSetupDataIdentifier() {
    At(kSetupData, Table.Offset0);
    uint8_t id[SetupDataIDSize];
    SeekTo(Reader, Table.Offset0);
    ReadExact(Reader, id, sizeof id);
    if (std::memcmp(id, SetupDataID, sizeof id) != 0)
      Fail(kSetupData, Table.Offset0, "SetupDataID", HexBytes(id, sizeof id), HexBytes(SetupDataID, sizeof SetupDataID),
           "the " + Dec(SetupDataIDSize) + " bytes at Offset0 are not the setup data's identifier");
  }

  // Reads and verifies the block at `at` into Content with the loader's block reader; returns
  // what its header says.
  TBlockInfo ReadBlock(uint32_t index, uint64_t at) {
    At(kSetupData, at);
    namespace f = data_block_field;
    const std::string name = "block " + Dec(index);
    if (SetupEnd - at < DataBlockHeaderSize)
      Fail(kSetupData, at, name, "", "",
           "the setup data ends at " + Dec(SetupEnd) + ", inside this block's " + Dec(DataBlockHeaderSize) + "-byte header");
    SeekTo(Reader, static_cast<uint32_t>(at));
    const TBlockHeaderFound found = ReadDataBlockHeader(Reader);
    const TDataBlockHeader& h = found.Header;
    const TBlockInfo b{index, at, "", h};
    if (!found.Sound())
      Fail(kSetupData, at + f::HeaderAdler, name + " HeaderAdler", Hex32(h.HeaderAdler), Hex32(found.ComputedHeaderAdler),
           "the block header's checksum does not match its fields");
    if (h.UncompressedSize > MaxBlockContent)
      Fail(kSetupData, at + f::UncompressedSize, name + " UncompressedSize", Dec(h.UncompressedSize),
           "at most " + Dec(MaxBlockContent), "a data block holds at most 65,535 bytes");
    if (at + DataBlockHeaderSize + h.BodySize() > SetupEnd)
      Fail(kSetupData, at, name, Dec(h.BodySize()) + " bytes", "at most " + Dec(SetupEnd - at - DataBlockHeaderSize),
           "the block runs past the end of the setup data at " + Dec(SetupEnd));

    // Only now that the block lies within the setup data: the whole block again, as the
    // loader reads it, from its start.
    Content.resize(h.UncompressedSize);
    const uint64_t data = at + DataBlockHeaderSize;
    SeekTo(Reader, static_cast<uint32_t>(at));
    TDataBlockCheck check;
    try {
      check = CheckDataBlock(Reader, Content.data(), static_cast<uint16_t>(h.UncompressedSize));
    } catch (const EZlibError& e) {
      Fail(kSetupData, data, name + " stream", "", "", "the block's zlib stream cannot be inflated (" + Words(e) + ")");
    }
    if (check.Fault == TBlockFault::ContentTooLong)
      Fail(kSetupData, data, name + " UncompressedSize", Dec(h.UncompressedSize), "more",
           "the block's stream inflates to more than UncompressedSize bytes");
    // The reader accepts a stream that ends early when its checksum covers what it gave; a
    // distribution file as built never has one.
    if (check.ContentSize != h.UncompressedSize)
      Fail(kSetupData, data, name + " UncompressedSize", Dec(h.UncompressedSize), Dec(check.ContentSize),
           "the block's stream inflates to fewer bytes than UncompressedSize");
    if (check.Fault == TBlockFault::DataAdler)
      Fail(kSetupData, data, name + " DataAdler", Hex32(h.DataAdler), Hex32(check.ComputedDataAdler),
           h.Stored() ? "the stored content's checksum does not match" : "the inflated content's checksum does not match");
    return b;
  }

  void ParseHeader(const TBlockInfo& b) {
    const uint8_t* content = Content.data();
    const uint64_t base = b.At + DataBlockHeaderSize;
    const TSetupHeaderLayout l = WalkSetupHeader(content, static_cast<uint32_t>(Content.size()));
    const std::string field = "setup header string " + Dec(l.StringsFound + 1);
    switch (l.Fault) {
      case TSetupHeaderFault::LengthCut:
        Fail(kSetupData, base, field, "", "", "the setup header ends inside the length of this string");
      case TSetupHeaderFault::TextCut: {
        const TContentSpan& cut = l.Strings[l.StringsFound];
        Fail(kSetupData, base, field, Dec(cut.Size) + " bytes", "at most " + Dec(Content.size() - cut.At),
             "the string runs past the end of the setup header's block");
      }
      case TSetupHeaderFault::FixedTooLong:
        Fail(kSetupData, base, "setup header fixed part", Dec(l.Fixed.Size) + " bytes",
             "at most " + Dec(SetupHeaderFixedSize) + " bytes", "the setup header holds more fixed bytes than the record has");
      case TSetupHeaderFault::None:
        break;
    }
    std::vector<std::string> strings;
    for (const TContentSpan& s : l.Strings) strings.emplace_back(reinterpret_cast<const char*>(content + s.At), s.Size);
    // The record as the loader fills it: bytes the block does not supply stay zero.
    TSetupHeader record;
    std::memcpy(record.Fixed, content + l.Fixed.At, l.Fixed.Size);
    Sink.Header(strings, l.Fixed.Size, record.DisableStartupPrompt());
  }

  void WalkSetupData() {
    uint64_t pos = uint64_t{Table.Offset0} + SetupDataIDSize;
    uint32_t index = 0;
    std::optional<manifest::TManifestChecker> checker;
    uint32_t manifestBlocks = 0;
    while (pos < SetupEnd) {
      TBlockInfo b = ReadBlock(index, pos);
      bool isManifest = false;
      if (index == 1 && manifest::IsManifestBlock(Content.data(), Content.size())) {
        isManifest = HaveManifest = true;
      } else if (HaveManifest && manifestBlocks < Preamble.BlockCount) {
        isManifest = true;
      }
      b.Role = index == 0 ? "setup header" : isManifest ? "manifest" : "data block";
      Sink.Block(b);
      if (index == 0) ParseHeader(b);
      if (isManifest) {
        try {
          manifest::DecodeBlock(Content.data(), Content.size(), manifestBlocks == 0, Preamble,
                                [&](const manifest::TEntry& e) {
                                  if (!checker) checker.emplace(Preamble);
                                  checker->Check(e);
                                });
          if (!checker) checker.emplace(Preamble);
        } catch (const manifest::EManifestError& e) {
          Fail(kSetupData, pos, "block " + Dec(index) + " (manifest)", "", "", e.what());
        }
        if (manifestBlocks == 0) Sink.Manifest(Preamble);
        ManifestBlocks.push_back({index, pos});
        ++manifestBlocks;
      }
      pos += DataBlockHeaderSize + b.Header.BodySize();
      ++index;
    }
    if (index == 0)
      Fail(kSetupData, pos, "setup header", "", "", "no data block follows SetupDataID: the setup header is missing");
    if (checker) {
      try {
        checker->Finish(manifestBlocks);
      } catch (const manifest::EManifestError& e) {
        Fail(kSetupData, ManifestBlocks.front().second, "manifest", "", "", e.what());
      }
    }
  }

  // The loader's own readers must accept what the checks above accepted.
  void CrossCheckWithLoader() {
    At(kSetupData, Table.Offset0);
    TOffsetTable table{};
    if (!ReadOffsetTable(Reader, table)) Fail(kTable, TableAt, "", "", "", "the loader's own reader rejects the offset table");
    if (!CheckSetupDataID(Reader, table)) Fail(kSetupData, Table.Offset0, "SetupDataID", "", "", "the loader's own reader rejects SetupDataID");
    TSetupHeader header;
    try {
      ReadSetupHeader(Reader, header);
      for (const auto& [index, pos] : ManifestBlocks) {
        SeekTo(Reader, static_cast<uint32_t>(pos));
        ReadNextBlock(Reader);
      }
    } catch (const Exception& e) {
      DisposeSetupHeader(header);
      Fail(kSetupData, Table.Offset0, "", "", "", "the loader's own block reader rejects the setup data: " + Words(e));
    }
    DisposeSetupHeader(header);
  }

  void CheckFileDataLayout() {
    if (!HaveManifest) return;
    namespace f = offset_table_field;
    const uint64_t off1 = Table.Offset1, end = off1 + Preamble.StreamSize;
    const uint64_t exe = Table.OffsetEXE, exeEnd = exe + Table.CompressedSizeEXE;
    const std::string span =
        "the " + Dec(Preamble.StreamSize) + " bytes of compressed file data the manifest announces from Offset1";
    if (end > TableAt) Fail(kTable, TableAt + f::Offset1, "Offset1", Dec(off1), "", span + " would run into the offset table");
    if (Preamble.StreamSize > 0) {
      if (off1 < exeEnd && exe < end) Fail(kTable, TableAt + f::Offset1, "Offset1", Dec(off1), "", span + " overlap the setup program's stream");
      if (off1 < SetupEnd && Table.Offset0 < end) Fail(kTable, TableAt + f::Offset1, "Offset1", Dec(off1), "", span + " overlap the setup data");
    }
    if (Canonical && end != exe)
      Fail(kTable, TableAt + f::Offset1, "Offset1", Dec(off1), exe >= Preamble.StreamSize ? Dec(exe - Preamble.StreamSize) : "",
           span + " do not end where the setup program begins (OffsetEXE " + Dec(exe) + ")");
  }

  void CheckProgram() {
    namespace f = offset_table_field;
    At(kProgram, Table.OffsetEXE);
    SeekTo(Reader, Table.OffsetEXE);
    TDecompressSource source = TDecompressSource::FromFile(Reader, Table.CompressedSizeEXE);
    TDecompressDest nowhere = TDecompressDest::IntoMemory(nullptr, 0);
    TCountingIO io{{source, nowhere}, 0, {}};
    uint32_t adler = 0;
    try {
      if (!InflateStream(ReadStream, CountOutput, &io, adler))
        Fail(kProgram, Table.OffsetEXE, "stream", "", "", "the setup program's stream inflates to more than 4,294,967,295 bytes");
    } catch (const EZlibError& e) {
      Fail(kProgram, Table.OffsetEXE, "stream", "", "",
           "the setup program's zlib stream cannot be inflated (" + Words(e) + "); found within the first " +
               Dec(Table.CompressedSizeEXE - source.Left) + " bytes read");
    }
    // The stream has passed its own trailer's check: where it disagrees with the table, the
    // table is wrong.
    if (io.Written != Table.UncompressedSizeEXE)
      Fail(kTable, TableAt + f::UncompressedSizeEXE, "UncompressedSizeEXE", Dec(Table.UncompressedSizeEXE), Dec(io.Written),
           "the setup program's stream inflates to another size");
    if (adler != Table.AdlerEXE)
      Fail(kTable, TableAt + f::AdlerEXE, "AdlerEXE", Hex32(Table.AdlerEXE), Hex32(adler),
           "the inflated setup program's checksum is not AdlerEXE");
    SetupImage = ReadImageMachine(ImageBytesOf(io.Head, static_cast<uint32_t>(std::min<uint64_t>(io.Written, ImageHeadSize))));
    Sink.Program(io.Written, adler, SetupImage);
  }

  // What the loader does not check: a distribution file is started as its stub, so the stub
  // must be one of this project's, and it starts the setup program on its own system.
  void CheckStubAndSetupProgram() {
    if (!Mark.Found) Fail(kStub, 0, "mark", "", "", std::string("the stub ") + NoStubMark);
    if (!RunsBehind(SetupImage, StubImage))
      Fail(kProgram, Table.OffsetEXE, "kind", DescribeImage(SetupImage), WhatRunsBehind(StubImage),
           "the setup program cannot run behind the stub (" + DescribeImage(StubImage) + ")");
  }

  // The file data inflated in the list's order, each file against its checksum, and the stream
  // ending exactly with the last one.
  void CheckFiles() {
    if (!HaveManifest) return;
    At(kFileData, Table.Offset1);
    std::vector<uint8_t> chunk(FileChunk);
    TFileDataReader data(Reader, Table.Offset1, Preamble.StreamSize);
    manifest::TPreamble preamble;
    bool first = true;
    for (const auto& [index, pos] : ManifestBlocks) {
      ReadBlock(index, pos);
      std::vector<manifest::TEntry> entries;
      manifest::DecodeBlock(Content.data(), Content.size(), first, preamble,
                            [&](const manifest::TEntry& e) { entries.push_back(e); });
      first = false;
      for (const manifest::TEntry& e : entries) {
        if (e.Kind == manifest::TKind::File) VerifyFile(e, data, chunk);
        Sink.FileEntry(e);
      }
    }
    try {
      data.Finish();
    } catch (const EZlibError& e) {
      Fail(kFileData, Table.Offset1 + data.StreamRead(), "stream", "", "",
           "the compressed file data does not end with the last file's bytes, or its zlib checksum does not match (" +
               Words(e) + ")");
    }
  }

  void VerifyFile(const manifest::TEntry& e, TFileDataReader& data, std::vector<uint8_t>& chunk) {
    const std::string field = "file " + Quoted(e.Path);
    TAdler32 adler;
    for (uint32_t left = e.Size; left > 0;) {
      const uint32_t n = left < chunk.size() ? left : static_cast<uint32_t>(chunk.size());
      try {
        data.Read(chunk.data(), n);
      } catch (const EZlibError& x) {
        Fail(kFileData, Table.Offset1 + data.StreamRead(), field, "", "",
             "the compressed file data cannot be inflated (found while inflating this file: " + Words(x) + ")");
      }
      adler.Update(chunk.data(), n);
      left -= n;
    }
    if (adler.Value() != e.Adler)
      Fail(kFileData, Table.Offset1 + data.StreamRead(), field, Hex32(e.Adler), Hex32(adler.Value()),
           "the file's bytes do not match the checksum in the manifest");
  }

  std::string Path;
  TInspectSink& Sink;
  std::unique_ptr<setup_program::TByteSource> Source;
  std::unique_ptr<setup_program::TSourceChannel> Channel;
  TFileChannel Reader;  // Channel's, once open
  uint64_t FileSize = 0, TableAt = 0, SetupEnd = 0;
  TDistributionEnd Dist;
  TImageMachine StubImage, SetupImage;
  TStubMark Mark;
  TOffsetTable Table{};
  bool Canonical = false;
  std::vector<uint8_t> Content;
  bool HaveManifest = false;
  manifest::TPreamble Preamble;
  std::vector<std::pair<uint32_t, uint64_t>> ManifestBlocks;  // block number, position
  const char* Region = kFile;
  uint64_t RegionAt = 0;
};

}  // namespace

int Inspect(const std::string& Path, TInspectSink& Sink) { return TInspector(Path, Sink).Run(); }

std::string Hex32(uint32_t Value) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08x", Value);
  return b;
}

}  // namespace distpack
