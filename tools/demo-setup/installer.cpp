#include "tools/demo-setup/installer.h"

#include <cstring>
#include <vector>

#include "host/exceptions.h"
#include "host/file_services.h"
#include "inflate/adler32.h"
#include "inflate/zlib_errors.h"
#include "payload/offset_table.h"
#include "payload/setup_header.h"
#include "tools/common/block_reader.h"
#include "tools/common/manifest.h"
#include "tools/common/manifest_check.h"

namespace demo_setup {

namespace {

constexpr uint32_t CopyChunk = 64 * 1024;

// The setup data as demo-setup needs it: the application's name and the checked file list.
struct TPackage {
  std::string AppName;
  manifest::TPreamble Preamble;
  std::vector<manifest::TEntry> Entries;
  uint32_t TableAt = 0;
};

class THeaderHolder {
 public:
  ~THeaderHolder() { DisposeSetupHeader(Header); }
  TSetupHeader Header;
};

std::string Text(const Exception& e) { return std::string(e.Message().view()); }

TPackage ReadPackage(TFileChannel& F, const TSetupArgs& args) {
  TPackage p;
  TOffsetTable table{};
  if (!ReadOffsetTable(F, table))
    throw EInstallError("the distribution file is damaged: it does not end with its offset table, or its size changed");
  if (table.Offset0 != args.Offset0 || table.Offset1 != args.Offset1)
    throw EInstallError("the offsets on the command line (" + std::to_string(args.Offset0) + ", " +
                        std::to_string(args.Offset1) + ") are not those of the distribution file (" +
                        std::to_string(table.Offset0) + ", " + std::to_string(table.Offset1) + ")");
  p.TableAt = table.TotalSize - OffsetTableSize;
  if (!CheckSetupDataID(F, table)) throw EInstallError("the distribution file is damaged: no setup data at Offset0");

  THeaderHolder header;
  try {
    ReadSetupHeader(F, header.Header);
  } catch (const EZlibDataError&) {
    throw EInstallError("the distribution file is damaged: the setup header's block is corrupted");
  }
  if (header.Header.AppName() != nullptr) p.AppName = header.Header.AppName();

  if (FilePosOf(F) >= p.TableAt)
    throw EInstallError("this distribution file carries no list of files (it was not made with distpack build --files)");
  bool first = true;
  uint32_t blocks = 0;
  std::unique_ptr<manifest::TManifestChecker> checker;
  do {
    std::vector<uint8_t> content;
    try {
      content = ReadNextBlock(F);
    } catch (const EZlibDataError&) {
      throw EInstallError("the distribution file is damaged: manifest block " + std::to_string(blocks + 1) +
                          " is corrupted");
    }
    if (first && !manifest::IsManifestBlock(content.data(), content.size()))
      throw EInstallError("the block behind the setup header is not a list of files (it was not made with distpack build --files)");
    try {
      manifest::DecodeBlock(content.data(), content.size(), first, p.Preamble, [&](const manifest::TEntry& e) {
        if (!checker) checker = std::make_unique<manifest::TManifestChecker>(p.Preamble);
        checker->Check(e);
        p.Entries.push_back(e);
      });
      if (!checker) checker = std::make_unique<manifest::TManifestChecker>(p.Preamble);
    } catch (const manifest::EManifestError& e) {
      throw EInstallError(std::string("the list of files is refused: ") + e.what());
    }
    first = false;
    ++blocks;
  } while (blocks < p.Preamble.BlockCount);
  try {
    checker->Finish(blocks);
  } catch (const manifest::EManifestError& e) {
    throw EInstallError(std::string("the list of files is refused: ") + e.what());
  }
  if (uint64_t{args.Offset1} + p.Preamble.DataSize > p.TableAt)
    throw EInstallError("the list of files names " + std::to_string(p.Preamble.DataSize) +
                        " bytes of file data, more than the distribution file holds behind Offset1");
  return p;
}

void CheckInterrupt() {
  if (int sig = TInterruptWatch::Arrived())
    throw EInstallError("interrupted by signal " + std::to_string(sig));
}

// Copies one file out of the file-data area and verifies it; the target file is left for the
// rollback when anything fails.
void InstallFile(TFileChannel& F, uint32_t offset1, const manifest::TEntry& e, const std::vector<std::string>& names,
                 TInstallTarget& target, std::vector<uint8_t>& chunk) {
  std::unique_ptr<TTargetFile> out = target.CreateFile(names);
  SeekTo(F, offset1 + e.Offset);
  TAdler32 adler;
  for (uint32_t left = e.Size; left > 0;) {
    CheckInterrupt();
    const uint32_t n = left < CopyChunk ? left : CopyChunk;
    ReadExact(F, chunk.data(), n);
    adler.Update(chunk.data(), n);
    out->Write(chunk.data(), n);
    left -= n;
  }
  if (adler.Value() != e.Adler) {
    char detail[64];
    std::snprintf(detail, sizeof detail, " (Adler-32 %08x, the list says %08x)", adler.Value(), e.Adler);
    throw EInstallError("the distribution file is damaged: the bytes of " + manifest::Quoted(e.Path) +
                        " in its file-data area do not match their checksum" + detail);
  }
  out->Finish(e.Mode);
}

}  // namespace

std::string FolderNameFor(const std::string& AppName) {
  std::string name = AppName;
  for (char& c : name)
    if (c == '/') c = '_';
  if (name.empty() || name == "." || name == "..")
    throw EInstallError("the application's name gives no folder name; choose a folder with /DIR=PATH");
  return name;
}

TInstallSummary RunInstall(const TSetupArgs& Args, const std::function<void(const std::string&)>& Report) {
  if (Args.DistPath.size() > TShortString::Capacity)
    throw EInstallError("the distribution file's path is longer than 255 characters");
  TInterruptWatch watch;
  TFileChannel F;
  std::unique_ptr<TInstallTarget> target;
  TInstallSummary summary;
  std::string failure;
  try {
    OpenForRead(F, TShortString(Args.DistPath));
    TChannelCloser closeF(F);
    const TPackage package = ReadPackage(F, Args);
    summary.Root = Args.TargetDir.empty() ? FolderNameFor(package.AppName) : Args.TargetDir;
    target = TInstallTarget::Open(summary.Root, Args.TargetDir.empty());
    std::vector<uint8_t> chunk(CopyChunk);
    for (const manifest::TEntry& e : package.Entries) {
      CheckInterrupt();
      const std::vector<std::string> names = manifest::SplitPath(e.Path);
      if (e.Kind == manifest::TKind::Folder) {
        target->MakeFolder(names, e.Mode);
        ++summary.Folders;
        Report("  folder " + e.Path + "/");
      } else {
        InstallFile(F, Args.Offset1, e, names, *target, chunk);
        ++summary.Files;
        summary.Bytes += e.Size;
        Report("  file   " + e.Path + " (" + std::to_string(e.Size) + " bytes)");
      }
    }
    CheckInterrupt();
    // Closed before the files are kept, so that no failure can come after that.
    CloseChannel(F);
    target->Commit();
    return summary;
  } catch (const EZlibError& e) {
    failure = "the distribution file is damaged: " + Text(e);
  } catch (const Exception& e) {
    // The loader's file services: the distribution file cannot be read as it should.
    failure = "cannot read the distribution file " + Args.DistPath + ": " + Text(e);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (target) {
    std::vector<std::string> left = target->Rollback();
    if (!left.empty()) {
      failure += "; these could not be removed:";
      for (const std::string& path : left) failure += " " + path;
    }
  }
  throw EInstallError(failure);
}

}  // namespace demo_setup
