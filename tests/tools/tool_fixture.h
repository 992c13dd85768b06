// What the tool tests share: the real programs' paths, small trees on disk, distribution files
// built in-process or by the real distpack, inspect run in-process, and snapshots of folders.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "payload/offset_table.h"
#include "tests/support/posix/run_program.h"
#include "tools/common/manifest.h"
#include "tools/distpack/inspect.h"
#include "writer/dist_writer.h"

namespace tool_test {

using writer::TBytes;

std::string DistpackPath();
std::string DemoSetupPath();
std::string LoaderPath();
std::string ExamplesDir();

struct TNode {
  bool Folder = false;
  bool Link = false;
  std::string Content;  // a file's bytes, a link's target
  unsigned Mode = 0;    // permission bits
  friend bool operator==(const TNode&, const TNode&) = default;
};
using TSnapshot = std::map<std::string, TNode>;

// Creates the nodes under root (folders first by path order), giving each its mode.
void MakeTree(const std::string& root, const TSnapshot& nodes);
// A few files of different sizes and modes, an empty file, an empty folder, nested folders.
TSnapshot SampleTree();
// Everything below root, without following links.
TSnapshot Snapshot(const std::string& root);

TOffsetTable TableOf(const TBytes& file);

// A setup program that can run behind a POSIX stub: "#!/bin/sh\n", then Size - 10 bytes of
// Filler (a shell reads no further than its first line's command before it fails).
TBytes ScriptProgram(size_t size, uint8_t filler = 'p');

// distpack's library; --stub, when not given, is a small stand-in for the loader of this
// machine's processor: an ELF image that carries the stub's mark but does not run.
// AfterScan is the builder's seam between the scan of --files and the copy.
void BuildInProcess(std::vector<std::string> args, const std::function<void()>& AfterScan = nullptr);
TRunResult RunDistpack(const std::vector<std::string>& args, const TRunOptions& options = {});

struct TInspectOutcome {
  int Code = -1;
  std::optional<distpack::TProblem> Problem;
  TImageMachine Stub;
  TStubMark Mark;
  TImageMachine Setup;  // what the setup program is, once it was inflated
  distpack::TResourceListing Resources;
  TDistributionEnd End;
  std::vector<TWinCertificate> Certificates;
  std::vector<distpack::TRegionInfo> Regions;
  std::vector<distpack::TBlockInfo> Blocks;
  std::vector<manifest::TEntry> Entries;
  std::vector<std::string> Strings;
  bool DisablePrompt = false;
};
TInspectOutcome InspectInProcess(const std::string& path);

// A distribution file with a hand-made manifest, for what distpack itself never writes: the
// files' bytes FileData as one zlib stream in the file-data area, as distpack writes them, or
// Stream's bytes in its place (the manifest's StreamSize their number).
TBytes CraftedDistribution(const std::vector<manifest::TEntry>& entries, const TBytes& fileData,
                           const std::string& appName = "Crafted", const std::optional<TBytes>& stream = std::nullopt);

// demo-setup's command line for a distribution file, as the loader would give it.
std::vector<std::string> DemoSetupArgs(const std::string& dist, const std::vector<std::string>& tail = {});

}  // namespace tool_test
