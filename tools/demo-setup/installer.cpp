#include "tools/demo-setup/installer.h"

#include <cstring>
#include <vector>

#include "host/file_services.h"
#include "inflate/adler32.h"
#include "inflate/zlib_errors.h"
#include "loader/fault_text.h"
#include "payload/offset_table.h"
#include "payload/setup_header.h"
#include "runtime/exceptions.h"
#include "runtime/text/shown_string.h"
#include "tools/common/block_reader.h"
#include "tools/common/file_data_reader.h"
#include "tools/common/manifest.h"
#include "tools/common/manifest_check.h"

namespace demo_setup {

namespace {

constexpr uint32_t CopyChunk = 64 * 1024;

// The setup data as demo-setup needs it: the application's name and where the checked list of
// files lies. The list itself is read twice, once to check it whole before anything is written
// and once to install it, and never kept: what is kept of it does not grow with its paths.
struct TPackage {
  std::string AppName;
  manifest::TPreamble Preamble;
  uint32_t ManifestAt = 0;
  uint32_t TableAt = 0;
};

class THeaderHolder {
 public:
  ~THeaderHolder() { DisposeSetupHeader(Header); }
  TSetupHeader Header;
};

// Every fault that ends the install, in demo-setup's words: damage the readers found, or the
// distribution file that cannot be read as it should.
std::string Failure(const Exception& e, const std::string& distPath) {
  const std::string words(FaultMessage(e.Fault()).view());
  switch (e.Fault().Kind) {
    case TFaultKind::CorruptData:
    case TFaultKind::Internal: return "the distribution file is damaged: " + words;
    case TFaultKind::InOutError:
    case TFaultKind::OutOfMemory:
    case TFaultKind::InvalidPointer:
    case TFaultKind::Refused: break;
  }
  return "cannot read the distribution file " + distPath + ": " + words;
}

// Reads the manifest blocks from F's position on, checking every entry and the whole, and
// calls OnEntry for each entry once it has passed. OnEntry may move F (to copy a file's bytes):
// the next block is read from behind the last one all the same.
template <class F>
void WalkManifest(TFileChannel& file, manifest::TPreamble& preamble, F&& onEntry) {
  bool first = true;
  uint32_t blocks = 0;
  std::unique_ptr<manifest::TManifestChecker> checker;
  do {
    std::vector<uint8_t> content;
    try {
      content = ReadNextBlock(file);
    } catch (const EZlibDataError&) {
      throw EInstallError("the distribution file is damaged: manifest block " + std::to_string(blocks + 1) +
                          " is corrupted");
    }
    const uint32_t nextBlock = FilePosOf(file);
    if (first && !manifest::IsManifestBlock(content.data(), content.size()))
      throw EInstallError("the block behind the setup header is not a list of files (it was not made with distpack build --files)");
    try {
      manifest::DecodeBlock(content.data(), content.size(), first, preamble, [&](const manifest::TEntry& e) {
        if (!checker) checker = std::make_unique<manifest::TManifestChecker>(preamble);
        checker->Check(e);
        onEntry(e);
      });
      if (!checker) checker = std::make_unique<manifest::TManifestChecker>(preamble);
    } catch (const manifest::EManifestError& e) {
      throw EInstallError(std::string("the list of files is refused: ") + e.what());
    }
    SeekTo(file, nextBlock);
    first = false;
    ++blocks;
  } while (blocks < preamble.BlockCount);
  try {
    checker->Finish(blocks);
  } catch (const manifest::EManifestError& e) {
    throw EInstallError(std::string("the list of files is refused: ") + e.what());
  }
}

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

  p.ManifestAt = FilePosOf(F);
  if (p.ManifestAt >= p.TableAt)
    throw EInstallError("this distribution file carries no list of files (it was not made with distpack build --files)");
  WalkManifest(F, p.Preamble, [](const manifest::TEntry&) {});
  if (uint64_t{args.Offset1} + p.Preamble.StreamSize > p.TableAt)
    throw EInstallError("the list of files names " + std::to_string(p.Preamble.StreamSize) +
                        " bytes of compressed file data, more than the distribution file holds behind Offset1");
  return p;
}

// The depth of the entry's folder and the entry's own name; the path has passed the checker.
void DepthAndName(const std::string& path, size_t& depth, std::string& name) {
  depth = 0;
  size_t last = 0;
  for (size_t i = 0; i < path.size(); ++i)
    if (path[i] == '/') ++depth, last = i + 1;
  name.assign(path, last, std::string::npos);
}

void CheckInterrupt() {
  if (int sig = TInterruptWatch::Arrived())
    throw EInstallError("interrupted by signal " + std::to_string(sig));
}

// Inflates one file out of the file-data area's stream, the next one in it, and verifies it;
// only then does it take its name. The target file is left for the rollback when anything
// fails.
void InstallFile(TFileDataReader& data, const manifest::TEntry& e, size_t depth, const std::string& name,
                 TInstallTarget& target, std::vector<uint8_t>& chunk) {
  std::unique_ptr<TTargetFile> out = target.CreateFile(depth, name);
  TAdler32 adler;
  for (uint32_t left = e.Size; left > 0;) {
    CheckInterrupt();
    const uint32_t n = left < CopyChunk ? left : CopyChunk;
    try {
      data.Read(chunk.data(), n);
    } catch (const EZlibDataError&) {
      throw EInstallError(
          "the distribution file is damaged: its compressed file data is corrupted (found while inflating " + Quoted(e.Path) +
          ", " + std::to_string(data.StreamRead()) + " bytes into the stream)");
    }
    adler.Update(chunk.data(), n);
    out->Write(chunk.data(), n);
    left -= n;
  }
  if (adler.Value() != e.Adler) {
    char detail[64];
    std::snprintf(detail, sizeof detail, " (Adler-32 %08x, the list says %08x)", adler.Value(), e.Adler);
    throw EInstallError("the distribution file is damaged: the bytes of " + Quoted(e.Path) +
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
    OpenForRead(F, TShortString(Args.DistPath), TFaultFile::Named);
    TChannelCloser closeF(F);
    TPackage package = ReadPackage(F, Args);
    summary.Root = Args.TargetDir.empty() ? FolderNameFor(package.AppName) : Args.TargetDir;
    target = TInstallTarget::Open(summary.Root, Args.TargetDir.empty());
    std::vector<uint8_t> chunk(CopyChunk);
    // The files' bytes, inflated in the list's order as the files come.
    TFileDataReader data(F, Args.Offset1, package.Preamble.StreamSize);
    // The same list again, checked again as it is read: what is installed has passed the checks.
    SeekTo(F, package.ManifestAt);
    size_t depth = 0;
    std::string name;
    WalkManifest(F, package.Preamble, [&](const manifest::TEntry& e) {
      CheckInterrupt();
      DepthAndName(e.Path, depth, name);
      switch (e.Kind) {
        case manifest::TKind::Folder:
          target->MakeFolder(depth, name, e.Mode);
          ++summary.Folders;
          Report("  folder " + e.Path + "/");
          break;
        case manifest::TKind::Link:
          target->MakeLink(depth, name, e.Target);
          ++summary.Links;
          Report("  link   " + e.Path + " -> " + e.Target);
          break;
        case manifest::TKind::File:
          InstallFile(data, e, depth, name, *target, chunk);
          ++summary.Files;
          summary.Bytes += e.Size;
          Report("  file   " + e.Path + " (" + std::to_string(e.Size) + " bytes)");
          break;
      }
    });
    CheckInterrupt();
    try {
      data.Finish();
    } catch (const EZlibDataError&) {
      throw EInstallError(
          "the distribution file is damaged: its compressed file data does not end with the last file, or its checksum "
          "does not match");
    }
    // Closed before the files are kept, so that no failure can come after that.
    CloseChannel(F);
    target->Commit();
    return summary;
  } catch (const Exception& e) {
    failure = Failure(e, Args.DistPath);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // A signal that asked to stop explains a failure it caused (an open of a FIFO given up).
  if (int sig = TInterruptWatch::Arrived()) failure = "interrupted by signal " + std::to_string(sig);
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
