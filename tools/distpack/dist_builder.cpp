#include "tools/distpack/dist_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "inflate/adler32.h"
#include "payload/format.h"
#include "payload/image_machine.h"
#include "payload/pe_image.h"
#include "payload/setup_header.h"
#include "payload/stub_mark.h"
#include "tools/common/manifest.h"
#include "tools/common/tool_os.h"
#include "payload/pe_checksum.h"
#include "payload/utf16.h"
#include "tools/distpack/build_input.h"
#include "tools/distpack/progress.h"
#include "tools/distpack/setup_check.h"
#include "tools/distpack/stub_identity.h"
#include "tools/distpack/tree_scan.h"
#include "writer/dist_composer.h"
#include "writer/dist_writer.h"
#include "writer/zlib_stream.h"

namespace distpack {

namespace {

using writer::TBytes;

constexpr char Max32Text[] = "4,294,967,295 bytes, the most a 32-bit position or size holds";
constexpr size_t ChunkSize = 1 << 20;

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

TBytes SetupHeaderContent(const TBuildOptions& o) {
  const std::string& name = o.Strings[0];
  if (std::memchr(name.data(), '\0', name.size()) != nullptr)
    throw ERefused("the application name (--app-name) holds a NUL byte; the startup prompt would show it cut there");
  // The loader shows the name in its startup question, which it cuts at StartupQuestionMax bytes.
  if (name.empty())
    throw ERefused("the application name (--app-name) is empty; the startup prompt would read \"This will install . Do you "
                   "wish to continue?\"");
  if (name.size() > MaxAppNameSize) {
    std::string question = StartupQuestion;
    question.replace(question.find("%s"), 2, "NAME");
    throw ERefused("the application name (--app-name) is " + std::to_string(name.size()) + " bytes; the startup question \"" +
                   question + "\" holds at most " + std::to_string(StartupQuestionMax) + " bytes, which leaves " +
                   std::to_string(MaxAppNameSize) + " bytes for the name (the loader would cut the question off)");
  }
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

// The whole of an input, which must still have its size, for one of at most Most bytes; What
// says what the bound is when it is larger.
TBytes ReadWhole(TInput& in, uint64_t most, const std::string& what) {
  if (in.Size() > most) throw ERefused(in.Describe() + " is " + std::to_string(in.Size()) + " bytes, more than the " + what);
  TBytes all(static_cast<size_t>(in.Size()));
  if (!all.empty()) in.ReadAt(0, all.data(), all.size());
  return all;
}

// What a Windows distribution file says of itself, each text as given or its default; Icon is
// the icon file opened, when one was given.
TStubIdentity ResolveIdentity(const TBuildOptions& o, TInput* icon) {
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
  const std::string file = i.OriginalFilename.empty() ? std::filesystem::path(o.Out).filename().string() : i.OriginalFilename;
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
  if (icon != nullptr) {
    id.Icon = ReadWhole(*icon, MaxIconFile, "16 MiB an icon file may take");
    id.IconName = i.Icon;
  }
  return id;
}

// The manifest's blocks, each encoded as it fills: the entries' paths are made one at a time,
// never all at once. StreamSize: the bytes of the file data's stream.
void WriteManifest(const TPackedTree& tree, uint64_t streamSize, int level, writer::TDistComposer& composer) {
  auto entryAt = [&](TTreePath& path, const TPackedEntry& e) {
    manifest::TEntry entry{e.Kind, e.Mode, path.Enter(e.Depth, e.Name)};
    if (e.Kind == manifest::TKind::File) {
      entry.Offset = e.Offset;
      entry.Size = e.Size();
      entry.Adler = e.Adler;
    } else if (e.Kind == manifest::TKind::Link) {
      entry.Target = e.Target;
    }
    return entry;
  };
  auto write = [&](TBytes content) {
    writer::TBlockPlan block;
    block.Content = std::move(content);
    block.Level = level;
    composer.Write(writer::EncodeDataBlock(block));
  };
  manifest::TBlockLayout layout;
  TTreePath path;
  for (const TPackedEntry& e : tree.Entries) layout.Add(entryAt(path, e));
  manifest::TManifestEncoder encoder(layout.Blocks(), static_cast<uint32_t>(tree.Entries.size()),
                                     static_cast<uint32_t>(tree.DataSize), static_cast<uint32_t>(streamSize));
  path = TTreePath();
  for (const TPackedEntry& e : tree.Entries) {
    TBytes full = encoder.Add(entryAt(path, e));
    if (!full.empty()) write(std::move(full));
  }
  write(encoder.Finish());
}

void CheckRoom(uint64_t total, const std::string& what) {
  if (total > Max32)
    throw ERefused("the distribution file would grow beyond " + std::string(Max32Text) + " with " + what + " (" +
                   std::to_string(total) + " bytes at least)");
}

void Build(const TBuildOptions& o, const std::function<void()>& AfterScan) {
  // Everything that can be refused without writing is refused before the output exists.
  const TBytes header = SetupHeaderContent(o);
  TInput stub(o.Stub, "the stub");
  if (stub.Size() >= OffsetTableSize) {
    TBytes tail = stub.Tail(OffsetTableSize);
    if (std::equal(std::begin(OffsetTableID), std::end(OffsetTableID), tail.begin()))
      throw ERefused(stub.Describe() + " already ends with an offset table: it carries a payload; give the bare loader");
  }
  // A signature covers the file it was made for: behind a payload the stub's would be broken,
  // and its certificate table would stand inside the distribution file, where a signing tool
  // cannot sign that file. A larger stub is refused below for its size.
  if (stub.Size() <= Max32) {
    const TCertificateDirectory d = ReadCertificateDirectory(stub.Image());
    if (!d.Empty())
      throw ERefused(stub.Describe() + " is signed (a certificate table of " + std::to_string(d.Size) + " bytes at " +
                     std::to_string(d.Offset) + "): give the unsigned loader, and sign the distribution file after building it");
  }
  // A larger stub is refused below for its size.
  TImageMachine stubImage;
  if (stub.Size() <= Max32) {
    const TStubMark mark = ReadStubMark(stub.Image());
    if (!mark.Found) throw ERefused(stub.Describe() + " " + NoStubMark + "; give the loader built from this project");
    stubImage = ReadImageMachine(stub.Image());
    // Known only now, for a stub that --stub named.
    if (stubImage.Format != TImageFormat::Pe && o.Identity.Any())
      throw EUsage("--icon and the version options (--product-name, --company, --description, --file-version, "
                   "--product-version, --copyright, --original-filename) apply to a Windows stub, and " + stub.Describe() +
                   " is none");
  }
  TInput setup(o.Setup, "the setup program");
  if (setup.Size() > Max32)
    throw ERefused(setup.Describe() + " is " + std::to_string(setup.Size()) +
                   " bytes, beyond the 4,294,967,295 bytes UncompressedSizeEXE (32 bits) holds");
  if (!o.AllowAnySetup && stub.Size() <= Max32) {
    const TImageMachine setupImage = ReadImageMachine(setup.Head());
    if (!RunsBehind(setupImage, stubImage))
      throw ERefused(setup.Describe() + " is " + DescribeImage(setupImage) + ", which cannot run behind " + stub.Describe() +
                     " (" + DescribeImage(stubImage) + "): give " + WhatRunsBehind(stubImage) +
                     ", or --allow-any-setup to pack it all the same");
  }
  // A Windows stub carries the distribution file's own icon and version information.
  std::unique_ptr<TInput> icon;
  std::optional<TIdentifiedStub> identified;
  if (stubImage.Format == TImageFormat::Pe) {
    if (!o.Identity.Icon.empty()) icon = std::make_unique<TInput>(o.Identity.Icon, "the icon");
    identified = StubWithIdentity(ReadWhole(stub, MaxWindowsStub, "64 MiB a Windows stub may take"), stub.Describe(),
                                  ResolveIdentity(o, icon.get()));
    // Counted as zero while the file is summed; the sum goes in once the file is whole.
    PutLE32(identified->Image.data() + identified->CheckSumAt, 0);
  }

  std::unique_ptr<TInput> fileData;
  TPackedTree tree;
  // The least the file-data area takes: a tree's files are compressed, to no less than the
  // shortest zlib stream.
  constexpr uint64_t ShortestStream = 8;
  uint64_t dataSize = 0;
  std::string dataWhat = "the file-data area";
  if (!o.FileData.empty()) {
    fileData = std::make_unique<TInput>(o.FileData, "the file data");
    dataSize = fileData->Size();
    dataWhat = fileData->Describe();
  } else if (!o.Files.empty()) {
    // Windows has no links that demo-setup could make there safely, and names of its own: none
    // of them is packed for it.
    tree = ScanTree(o.Files, stubImage.Format == TImageFormat::Pe ? TTreeFor::Windows : TTreeFor::Posix);
    dataSize = ShortestStream;
    dataWhat = "the files of " + o.Files;
  }
  // The least that must follow the file data: the shortest zlib stream, SetupDataID and the
  // header block's own header. Refused here, nothing has been written yet.
  constexpr uint64_t LeastBehindFileData = ShortestStream + SetupDataIDSize + DataBlockHeaderSize;
  const uint64_t stubSize = identified ? identified->Image.size() : stub.Size();
  CheckRoom(stubSize + dataSize + LeastBehindFileData + OffsetTableSize,
            dataWhat + " (" + std::to_string(dataSize) + " bytes) behind " + stub.Describe() + " (" +
                std::to_string(stubSize) + " bytes)");
  RefuseOutputAmongInputs(o.Out, {&stub, &setup, fileData.get(), icon.get()}, tree);
  if (AfterScan) AfterScan();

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
  uint64_t fileDataStream = 0;
  if (fileData) {
    TProgress progress(o.Progress, "copying " + o.FileData, fileData->Size());
    what = fileData->Describe();
    Pass(*fileData, chunk, [&](const uint8_t* p, size_t n) {
      composer.Write(p, n);
      progress.Advance(n);
    });
  } else if (!o.Files.empty()) {
    TProgress progress(o.Progress, "compressing " + o.Files, tree.DataSize);
    // The files' bytes back to back as one zlib stream, which compresses across them.
    writer::TDeflater deflater(o.Level, [&](const uint8_t* p, size_t n) { composer.Write(p, n); });
    // Each entry opened once, and refused when it is no longer what the scan found.
    TTreeReader reader(tree);
    for (size_t i = 0; i < tree.Entries.size(); ++i) {
      TPackedEntry& e = tree.Entries[i];
      if (e.Kind == manifest::TKind::Folder) {
        reader.EnterFolder(i);
        continue;
      }
      if (e.Kind == manifest::TKind::Link) {
        reader.CheckLink(i);
        continue;
      }
      TInput file(reader.OpenFile(i), reader.PathOf(i), "the file");
      what = "the compressed bytes of " + file.Describe();
      TAdler32 adler;
      Pass(file, chunk, [&](const uint8_t* p, size_t n) {
        deflater.Write(p, n);
        adler.Update(p, n);
        progress.Advance(n);
      });
      e.Adler = adler.Value();
    }
    what = "the compressed files of " + o.Files;
    deflater.Finish();
    fileDataStream = deflater.BytesOut();
  }

  uint64_t streamSize = 0;
  {
    TProgress progress(o.Progress, "compressing " + o.Setup, setup.Size());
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
    what = "the manifest of " + o.Files;
    WriteManifest(tree, fileDataStream, o.Level, composer);
  }

  if (!o.Files.empty()) dataSize = fileDataStream;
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

}  // namespace

void BuildDistributionFile(const TBuildOptions& Options, const std::function<void()>& AfterScanForTesting) {
  try {
    Build(Options, AfterScanForTesting);
  } catch (const ETreeError& e) {
    throw ERefused(e.what());
  }
}

}  // namespace distpack
