#include "tools/distpack/dist_builder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "inflate/adler32.h"
#include "payload/format.h"
#include "payload/pe_image.h"
#include "tools/common/manifest.h"
#include "tools/common/tool_os.h"
#include "payload/pe_checksum.h"
#include "payload/utf16.h"
#include "tools/distpack/progress.h"
#include "tools/distpack/stub_identity.h"
#include "tools/distpack/tree_scan.h"
#include "writer/dist_composer.h"
#include "writer/dist_writer.h"

namespace distpack {

namespace {

namespace fs = std::filesystem;
using writer::TBytes;

constexpr char Max32Text[] = "4,294,967,295 bytes, the most a 32-bit position or size holds";
constexpr size_t ChunkSize = 1 << 20;

// An input file, open for reading, with the size it had when it was opened.
class TInput {
 public:
  TInput(const std::string& path, const std::string& role) : Path(path), Role(role) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec) throw ERefused("cannot read " + Describe() + ": " + ec.message());
    if (!fs::is_regular_file(st)) throw ERefused("cannot read " + Describe() + ": it is not a regular file");
    File = std::fopen(path.c_str(), "rb");
    if (File == nullptr) throw ERefused("cannot read " + Describe() + ": " + tool_os::LastErrorText());
    Size = fs::file_size(path, ec);
    if (ec) throw ERefused("cannot read " + Describe() + ": " + ec.message());
  }
  ~TInput() {
    if (File != nullptr) std::fclose(File);
  }
  TInput(const TInput&) = delete;
  TInput& operator=(const TInput&) = delete;

  std::string Describe() const { return Role + " " + Path; }

  // Up to n bytes; 0 at the end. Throws ERefused on a read error.
  size_t Read(uint8_t* buffer, size_t n) {
    size_t got = std::fread(buffer, 1, n, File);
    if (got < n && std::ferror(File)) throw ERefused("cannot read " + Describe() + ": " + tool_os::LastErrorText());
    return got;
  }

  // The n bytes at pos, for a look at the stub's headers and its end; the position is back at
  // 0 afterwards.
  void ReadAt(uint64_t pos, uint8_t* buffer, size_t n) {
    if (std::fseek(File, static_cast<long>(pos), SEEK_SET) != 0 || Read(buffer, n) != n || std::fseek(File, 0, SEEK_SET) != 0)
      throw ERefused("cannot read " + Describe() + ": " + tool_os::LastErrorText());
  }
  TBytes Tail(size_t n) {
    TBytes tail(n);
    ReadAt(Size - n, tail.data(), n);
    return tail;
  }
  // The whole file, which must still have its size, for one of at most Most bytes; `what`
  // says what it is for when it is larger.
  TBytes All(uint64_t most, const std::string& what) {
    if (Size > most) throw ERefused(Describe() + " is " + std::to_string(Size) + " bytes, more than the " + what);
    TBytes all(static_cast<size_t>(Size));
    if (Size > 0) ReadAt(0, all.data(), all.size());
    return all;
  }
  // For the PE reader; Size fits 32 bits.
  TImageBytes Image() {
    return {static_cast<uint32_t>(Size),
            [](void* self, uint32_t pos, uint8_t* buffer, uint32_t n) { static_cast<TInput*>(self)->ReadAt(pos, buffer, n); },
            this};
  }

  std::string Path, Role;
  std::FILE* File = nullptr;
  uint64_t Size = 0;
};

// The temporary output beside OUT: removed on every way out but Commit, also on a signal.
class TOutput {
 public:
  explicit TOutput(const std::string& out) : Out(out) { File = tool_os::CreateTempBeside(out, TempPath, &Guard); }
  ~TOutput() { Discard(); }
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;

  // `what` names the input being written, for the message when 32 bits no longer suffice.
  void Write(const uint8_t* data, size_t n, const std::string& what) {
    if (Pos + n > Max32)
      throw ERefused("the distribution file would grow beyond " + std::string(Max32Text) + " with " + what);
    if (n > 0 && std::fwrite(data, 1, n, File) != n) throw ERefused("cannot write " + Out + ": " + tool_os::LastErrorText());
    Pos += n;
  }

  // Puts n bytes at pos, within what has been written, and leaves the file's end where it was.
  void PatchAt(uint64_t pos, const uint8_t* data, size_t n) {
    if (std::fseek(File, static_cast<long>(pos), SEEK_SET) != 0 || std::fwrite(data, 1, n, File) != n ||
        std::fseek(File, 0, SEEK_END) != 0)
      throw ERefused("cannot write " + Out + ": " + tool_os::LastErrorText());
  }

  void Commit() {
    tool_os::SyncFile(File);
    tool_os::MakeExecutable(File);
    std::FILE* f = File;
    File = nullptr;
    if (std::fclose(f) != 0) {
      std::string why = tool_os::LastErrorText();
      std::remove(TempPath.c_str());
      throw ERefused("cannot write " + Out + ": " + why);
    }
    if (std::rename(TempPath.c_str(), Out.c_str()) != 0) {
      std::string why = tool_os::LastErrorText();
      std::remove(TempPath.c_str());
      throw ERefused("cannot write " + Out + ": " + why);
    }
    // OUT now holds the whole file under its own name: a signal must not remove anything.
    Guard.Disarm();
    Committed = true;
  }

 private:
  void Discard() {
    if (File != nullptr) {
      std::fclose(File);
      File = nullptr;
    }
    if (!Committed && !TempPath.empty()) std::remove(TempPath.c_str());
    Guard.Disarm();
  }

  std::string Out, TempPath;
  std::FILE* File = nullptr;
  tool_os::TRemoveOnSignal Guard;
  uint64_t Pos = 0;
  bool Committed = false;
};

// Hands the whole input to `each`, one chunk at a time. The input must still have the size
// it had when it was opened.
template <class F>
void Pass(TInput& in, std::vector<uint8_t>& chunk, F&& each) {
  uint64_t total = 0;
  for (;;) {
    size_t got = in.Read(chunk.data(), chunk.size());
    if (got == 0) break;
    each(chunk.data(), got);
    total += got;
  }
  if (total != in.Size) throw ERefused(in.Describe() + " changed while it was being packed");
}

TBytes SetupHeaderContent(const TBuildOptions& o) {
  if (std::memchr(o.Strings[0].data(), '\0', o.Strings[0].size()) != nullptr)
    throw ERefused("the application name (--app-name) holds a NUL byte; the startup prompt would show it cut there");
  writer::THeaderPlan plan;
  for (uint32_t i = 0; i < SetupHeaderStringCount; ++i) plan.Strings[i] = o.Strings[i];
  plan.DisableStartupPrompt = o.NoPrompt;
  TBytes content = writer::EncodeSetupHeader(plan);
  if (content.size() > MaxBlockContent) {
    std::string parts;
    for (uint32_t i = 0; i < SetupHeaderStringCount; ++i)
      if (!o.Strings[i].empty())
        parts += std::string(parts.empty() ? "" : ", ") + (i == 0 ? "--app-name" : "--string " + std::to_string(i + 1)) +
                 " " + std::to_string(o.Strings[i].size());
    throw ERefused("the setup header block would hold " + std::to_string(content.size()) +
                   " bytes, beyond the 65,535 bytes a data block holds (text bytes: " + parts + ")");
  }
  return content;
}

// The largest stub and icon file read whole: a loader is a few hundred kilobytes, an icon of
// every size a few megabytes.
constexpr uint64_t MaxWindowsStub = 64 << 20;
constexpr uint64_t MaxIconFile = 16 << 20;

// What a Windows distribution file says of itself, each text as given or its default.
TStubIdentity ResolveIdentity(const TBuildOptions& o) {
  const TIdentityOptions& i = o.Identity;
  TStubIdentity id;
  std::u16string units;
  std::string product = i.ProductName;
  if (product.empty()) {
    product = o.Strings[0];
    if (!Utf8ToUtf16(product, units))
      throw ERefused("the application name (--app-name) is no sound UTF-8, which the version information's product name "
                     "must be: give --product-name");
  }
  const std::string file = i.OriginalFilename.empty() ? fs::path(o.Out).filename().string() : i.OriginalFilename;
  if (!Utf8ToUtf16(file, units))
    throw ERefused("the output's file name is no sound UTF-8, which the version information's original file name must be: "
                   "give --original-filename");
  TVersionInfo& v = id.Version;
  if (!i.FileVersion.empty()) ParseVersionNumber(i.FileVersion, v.FileVersion);
  const std::string productVersion = i.ProductVersion.empty() ? i.FileVersion : i.ProductVersion;
  if (!LeadingVersionNumber(productVersion, v.ProductVersion)) v.ProductVersion = v.FileVersion;
  auto add = [&v](const char* key, const std::string& value) {
    if (!value.empty()) v.Strings.emplace_back(key, value);
  };
  add("CompanyName", i.Company);
  add("FileDescription", i.Description.empty() ? product + " Setup" : i.Description);
  add("FileVersion", i.FileVersion);
  add("LegalCopyright", i.Copyright);
  add("OriginalFilename", file);
  add("ProductName", product);
  add("ProductVersion", productVersion);
  if (!i.Icon.empty()) {
    TInput icon(i.Icon, "the icon");
    id.Icon = icon.All(MaxIconFile, "16 MiB an icon file may take");
    id.IconName = i.Icon;
  }
  return id;
}

void CheckRoom(uint64_t total, const std::string& what) {
  if (total > Max32)
    throw ERefused("the distribution file would grow beyond " + std::string(Max32Text) + " with " + what + " (" +
                   std::to_string(total) + " bytes at least)");
}

}  // namespace

void BuildDistributionFile(const TBuildOptions& o) {
  // Everything that can be refused without writing is refused before the output exists.
  const TBytes header = SetupHeaderContent(o);
  TInput stub(o.Stub, "the stub");
  if (stub.Size >= OffsetTableSize) {
    TBytes tail = stub.Tail(OffsetTableSize);
    if (std::equal(std::begin(OffsetTableID), std::end(OffsetTableID), tail.begin()))
      throw ERefused(stub.Describe() + " already ends with an offset table: it carries a payload; give the bare loader");
  }
  // A signature covers the file it was made for: behind a payload the stub's would be broken,
  // and its certificate table would stand inside the distribution file, where a signing tool
  // cannot sign that file. A larger stub is refused below for its size.
  if (stub.Size <= Max32) {
    const TCertificateDirectory d = ReadCertificateDirectory(stub.Image());
    if (!d.Empty())
      throw ERefused(stub.Describe() + " is signed (a certificate table of " + std::to_string(d.Size) + " bytes at " +
                     std::to_string(d.Offset) + "): give the unsigned loader, and sign the distribution file after building it");
  }
  // A Windows stub carries the distribution file's own icon and version information.
  std::optional<TIdentifiedStub> identified;
  if (stub.Size <= Max32 && ReadPeHeaders(stub.Image()).Found) {
    identified = StubWithIdentity(stub.All(MaxWindowsStub, "64 MiB a Windows stub may take"), stub.Describe(), ResolveIdentity(o));
    // Counted as zero while the file is summed; the sum goes in once the file is whole.
    PutLE32(identified->Image.data() + identified->CheckSumAt, 0);
  } else if (o.Identity.Any()) {
    throw EUsage("--icon and the version options (--product-name, --company, --description, --file-version, "
                 "--product-version, --copyright, --original-filename) apply to a Windows stub, and " + stub.Describe() +
                 " is none");
  }
  TInput setup(o.Setup, "the setup program");
  if (setup.Size > Max32)
    throw ERefused(setup.Describe() + " is " + std::to_string(setup.Size) +
                   " bytes, beyond the 4,294,967,295 bytes UncompressedSizeEXE (32 bits) holds");

  std::unique_ptr<TInput> fileData;
  TPackedTree tree;
  uint64_t dataSize = 0;
  std::string dataWhat = "the file-data area";
  if (!o.FileData.empty()) {
    fileData = std::make_unique<TInput>(o.FileData, "the file data");
    dataSize = fileData->Size;
    dataWhat = fileData->Describe();
  } else if (!o.Files.empty()) {
    try {
      tree = ScanTree(o.Files);
    } catch (const std::runtime_error& e) {
      throw ERefused(e.what());
    }
    dataSize = tree.DataSize;
    dataWhat = "the files of " + o.Files;
  }
  // The least that must follow the file data: the shortest zlib stream, SetupDataID and the
  // header block's own header. Refused here, nothing has been written yet.
  constexpr uint64_t ShortestStream = 8;
  constexpr uint64_t LeastBehindFileData = ShortestStream + SetupDataIDSize + DataBlockHeaderSize;
  const uint64_t stubSize = identified ? identified->Image.size() : stub.Size;
  CheckRoom(stubSize + dataSize + LeastBehindFileData + OffsetTableSize,
            dataWhat + " (" + std::to_string(dataSize) + " bytes) behind " + stub.Describe() + " (" +
                std::to_string(stubSize) + " bytes)");

  TOutput out(o.Out);
  // What is being written, for the message when 32 bits no longer suffice.
  std::string what = stub.Describe();
  // A Windows distribution file's checksum covers all of it.
  TPeChecksum checksum;
  writer::TDistComposer composer([&](const uint8_t* p, size_t n) {
    out.Write(p, n, what);
    if (identified) checksum.Add(p, n);
  });
  std::vector<uint8_t> chunk(ChunkSize);
  if (identified)
    composer.Write(identified->Image.data(), identified->Image.size());
  else
    Pass(stub, chunk, [&](const uint8_t* p, size_t n) { composer.Write(p, n); });

  composer.BeginFileData();
  if (fileData) {
    TProgress progress(o.Progress, "copying " + o.FileData, fileData->Size);
    what = fileData->Describe();
    Pass(*fileData, chunk, [&](const uint8_t* p, size_t n) {
      composer.Write(p, n);
      progress.Advance(n);
    });
  } else {
    TProgress progress(o.Progress, "copying " + o.Files, tree.DataSize);
    for (TPackedEntry& e : tree.Entries) {
      if (e.Entry.Kind != manifest::TKind::File) continue;
      TInput file(e.Source, "the file");
      if (file.Size != e.Entry.Size) throw ERefused(file.Describe() + " changed while it was being packed");
      what = file.Describe();
      TAdler32 adler;
      Pass(file, chunk, [&](const uint8_t* p, size_t n) {
        composer.Write(p, n);
        adler.Update(p, n);
        progress.Advance(n);
      });
      e.Entry.Adler = adler.Value();
    }
  }

  uint64_t streamSize = 0;
  {
    TProgress progress(o.Progress, "compressing " + o.Setup, setup.Size);
    what = "the compressed " + setup.Describe();
    streamSize = composer.Position();
    composer.BeginSetupProgram(o.Level);
    Pass(setup, chunk, [&](const uint8_t* p, size_t n) {
      composer.AddSetupProgram(p, n);
      progress.Advance(n);
    });
    composer.EndSetupProgram();
    streamSize = composer.Position() - streamSize;
  }

  what = "the setup data";
  composer.BeginSetupData();
  writer::TBlockPlan headerBlock;
  headerBlock.Content = header;
  headerBlock.Stored = o.StoredHeader;
  headerBlock.Level = o.Level;
  what = "the setup header";
  composer.Write(writer::EncodeDataBlock(headerBlock));
  if (!o.Files.empty()) {
    std::vector<manifest::TEntry> entries;
    entries.reserve(tree.Entries.size());
    for (const TPackedEntry& e : tree.Entries) entries.push_back(e.Entry);
    what = "the manifest of " + o.Files;
    for (TBytes& content : manifest::EncodeManifest(entries, static_cast<uint32_t>(tree.DataSize))) {
      writer::TBlockPlan block;
      block.Content = std::move(content);
      block.Level = o.Level;
      composer.Write(writer::EncodeDataBlock(block));
    }
  }

  CheckRoom(composer.Position() + OffsetTableSize,
            "the setup program's stream (" + std::to_string(streamSize) + " bytes) behind " + dataWhat + " (" +
                std::to_string(dataSize) + " bytes), the setup data and the offset table");
  what = "the offset table";
  composer.WriteOffsetTable(composer.Table());
  if (identified) {
    uint8_t sum[4];
    PutLE32(sum, checksum.Value());
    out.PatchAt(identified->CheckSumAt, sum, sizeof sum);
  }
  out.Commit();
}

}  // namespace distpack
