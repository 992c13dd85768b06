#include "tools/demo-setup/installer.h"

#include <cstring>
#include <vector>

#include "inflate/adler32.h"
#include "inflate/zlib_errors.h"
#include "loader/fault_text.h"
#include "runtime/exceptions.h"
#include "runtime/text/shown_string.h"
#include "setup_program/setup_file.h"
#include "tools/common/file_data_reader.h"
#include "tools/common/manifest.h"
#include "tools/common/manifest_check.h"

namespace demo_setup {

namespace {

constexpr uint32_t CopyChunk = 64 * 1024;

using setup_program::ESetupProgramError;
using setup_program::TBlockInfo;
using setup_program::TError;
using setup_program::TSetupFile;

// The setup data as demo-setup needs it: the application's name and the preamble of the
// checked list of files. The list itself is read twice, once to check it whole before anything
// is written and once to install it, and never kept: what is kept of it does not grow with its
// paths.
struct TPackage {
  std::string AppName;
  manifest::TPreamble Preamble;
};

// Every failure the library reports, in demo-setup's words.
std::string Failure(const ESetupProgramError& e) {
  switch (e.Code()) {
    case TError::Corrupt:
    case TError::Range: return e.what();
    case TError::NotDistribution: return e.what();
    default: break;
  }
  return std::string("cannot read the distribution file: ") + e.what();
}

// Reads the manifest blocks from the first block behind the setup header on, checking every
// entry and the whole, and calls OnEntry for each entry once it has passed. OnEntry may read
// the file-data area meanwhile.
template <class F>
void WalkManifest(TSetupFile& file, manifest::TPreamble& preamble, F&& onEntry) {
  bool first = true;
  uint32_t blocks = 0;
  std::unique_ptr<manifest::TManifestChecker> checker;
  file.RewindBlocks();
  do {
    std::vector<uint8_t> content;
    TBlockInfo block;
    try {
      if (!file.NextBlock(block)) {
        if (first) throw EInstallError("this distribution file carries no list of files (it was not made with distpack build --files)");
        throw EInstallError("the distribution file is damaged: the list of files ends after " + std::to_string(blocks) +
                            " of its " + std::to_string(preamble.BlockCount) + " blocks");
      }
      content = file.ReadBlockContent();
    } catch (const ESetupProgramError& e) {
      if (e.Code() != TError::Corrupt && e.Code() != TError::TooLarge) throw;
      throw EInstallError("the distribution file is damaged: manifest block " + std::to_string(blocks + 1) +
                          " is corrupted");
    }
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
    first = false;
    ++blocks;
  } while (blocks < preamble.BlockCount);
  try {
    checker->Finish(blocks);
  } catch (const manifest::EManifestError& e) {
    throw EInstallError(std::string("the list of files is refused: ") + e.what());
  }
}

TPackage ReadPackage(TSetupFile& F) {
  TPackage p;
  p.AppName = F.Header().AppName();
  WalkManifest(F, p.Preamble, [](const manifest::TEntry& e) {
    CheckPlaceable(e.Path, e.Kind == manifest::TKind::Link);
  });
  if (p.Preamble.StreamSize > F.FileDataSize())
    throw EInstallError("the list of files names " + std::to_string(p.Preamble.StreamSize) +
                        " bytes of compressed file data, more than the distribution file holds behind Offset1 (" +
                        std::to_string(F.FileDataSize()) + ")");
  return p;
}

// The file-data area as a channel of its own, position 0 at Offset1, for the reader of its
// stream: every read goes through the library, never past the area's end.
class TFileDataChannel final : private TChannelDevice {
 public:
  explicit TFileDataChannel(TSetupFile& File) : Source(File) {
    F.Device = this;
    F.Handle = 1;
    F.File = TFaultFile::Named;
  }
  TFileChannel& Channel() { return F; }

 private:
  TIoError Read(TFileHandle, void* Buffer, uint32_t Count, uint32_t& Got) override {
    const uint32_t size = Source.FileDataSize();
    Got = At >= size ? 0 : (Count < size - At ? Count : size - At);
    try {
      Source.ReadFileData(At, Buffer, Got);
    } catch (const ESetupProgramError& e) {
      Got = 0;
      return e.Code() == TError::Corrupt ? IoOk() : IoSystemError(5);  // a file cut short ends early
    }
    At += Got;
    return IoOk();
  }
  TIoError Write(TFileHandle, const void*, uint32_t, uint32_t& Put) override {
    Put = 0;
    return IoFault(TIoCode::AccessDenied);
  }
  TIoError Seek(TFileHandle, uint32_t Pos) override {
    At = Pos;
    return IoOk();
  }
  TIoError Size(TFileHandle, uint32_t& Size) override {
    Size = Source.FileDataSize();
    return IoOk();
  }
  TIoError Position(TFileHandle, uint32_t& Pos) override {
    Pos = At;
    return IoOk();
  }
  TIoError Close(TFileHandle) override { return IoOk(); }

  TSetupFile& Source;
  uint32_t At = 0;
  TFileChannel F;
};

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
  TInterruptWatch watch;
  std::unique_ptr<TInstallTarget> target;
  TInstallSummary summary;
  std::string failure;
  try {
    setup_program::TSetupCommandLine commandLine;
    commandLine.DistPath = Args.DistPath;
    commandLine.Offset0 = Args.Offset0;
    commandLine.Offset1 = Args.Offset1;
    std::unique_ptr<TSetupFile> F;
    F = TSetupFile::Open(commandLine);
    TPackage package = ReadPackage(*F);
    summary.Root = Args.TargetDir.empty() ? FolderNameFor(package.AppName) : Args.TargetDir;
    target = TInstallTarget::Open(summary.Root, Args.TargetDir.empty());
    std::vector<uint8_t> chunk(CopyChunk);
    // The files' bytes, inflated in the list's order as the files come.
    TFileDataChannel area(*F);
    TFileDataReader data(area.Channel(), 0, package.Preamble.StreamSize);
    // The same list again, checked again as it is read: what is installed has passed the checks.
    size_t depth = 0;
    std::string name;
    WalkManifest(*F, package.Preamble, [&](const manifest::TEntry& e) {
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
    F.reset();
    target->Commit();
    return summary;
  } catch (const ESetupProgramError& e) {
    failure = Failure(e);
  } catch (const Exception& e) {
    // The stream reader's own faults (out of memory, a read the area cannot give).
    failure = "cannot read the distribution file's file data: " + std::string(FaultMessage(e.Fault()).view());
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
