#include "tools/common/manifest_check.h"

#include <cstdio>

#include "runtime/text/shown_string.h"

namespace manifest {

namespace {

[[noreturn]] void Fail(uint64_t number, const std::string& path, const std::string& what) {
  throw EManifestError("entry " + std::to_string(number) + " (" + Quoted(path) + ") " + what);
}

}  // namespace

std::vector<std::string> SplitPath(const std::string& Path) {
  if (Path.empty()) throw EManifestError("is empty");
  if (Path[0] == '/') throw EManifestError("is an absolute path");
  if (Path.size() > MaxPathLength)
    throw EManifestError("is longer than " + std::to_string(MaxPathLength) + " bytes");
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    size_t slash = Path.find('/', start);
    std::string name = Path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (name.empty()) throw EManifestError("has an empty name between two '/'");
    if (name == "..") throw EManifestError("has a '..' component");
    if (name == ".") throw EManifestError("has a '.' component");
    if (name.size() > MaxNameLength)
      throw EManifestError("has a name longer than " + std::to_string(MaxNameLength) + " bytes");
    for (char c : name) {
      if (c == '\0') throw EManifestError("holds a NUL byte");
      if (c == '\\') throw EManifestError("holds a '\\'");
    }
    names.push_back(std::move(name));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return names;
}

std::string LinkTargetFault(const std::string& Target, size_t Depth) {
  if (Target.empty()) return "is empty";
  if (Target.size() > MaxTargetLength) return "is longer than " + std::to_string(MaxTargetLength) + " bytes";
  if (Target.find('\0') != std::string::npos) return "holds a NUL byte";
  if (Target[0] == '/') return "is absolute: the link would lead out of the tree";
  size_t climbs = 0;
  bool named = false;
  for (size_t start = 0; start <= Target.size();) {
    size_t slash = Target.find('/', start);
    if (slash == std::string::npos) slash = Target.size();
    const std::string name = Target.substr(start, slash - start);
    start = slash + 1;
    if (name.empty() || name == ".") continue;
    if (name != "..") {
      named = true;
      continue;
    }
    if (named)
      return "climbs (\"..\") behind a name, which may be a link that leads elsewhere: a target climbs only at its "
             "start";
    if (++climbs > Depth)
      return "climbs above the top of the tree (" + std::to_string(climbs) + " folders up from one " +
             std::to_string(Depth) + " below it)";
  }
  return "";
}

TManifestChecker::TManifestChecker(const TPreamble& preamble) : Preamble(preamble), Chain(1) {
  if (Preamble.BlockCount == 0) throw EManifestError("the manifest says it has no blocks");
}

void TManifestChecker::Check(const TEntry& Entry) {
  const uint64_t number = ++Entries;
  if (number > Preamble.EntryCount)
    Fail(number, Entry.Path, "is beyond the " + std::to_string(Preamble.EntryCount) + " entries the manifest announces");
  std::vector<std::string> names;
  try {
    names = SplitPath(Entry.Path);
  } catch (const EManifestError& e) {
    Fail(number, Entry.Path, e.what());
  }
  if (Entry.Mode > MaxMode) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "0%o", static_cast<unsigned>(Entry.Mode));
    Fail(number, Entry.Path, std::string("has the mode ") + mode + ", beyond 0777");
  }

  // The parent must be the folder most recently entered on the way to here.
  const size_t depth = names.size() - 1;
  if (Chain.size() < depth + 1) Fail(number, Entry.Path, "comes before the entry of its folder");
  for (size_t i = 0; i < depth; ++i) {
    if (Chain[i + 1].Name != names[i]) Fail(number, Entry.Path, "comes before the entry of its folder");
  }
  Chain.resize(depth + 1);
  TLevel& parent = Chain[depth];
  if (parent.AnyChild && !(names.back() > parent.LastChild))
    Fail(number, Entry.Path, "repeats a name or is out of order within its folder");
  parent.LastChild = names.back();
  parent.AnyChild = true;

  if (Entry.Kind == TKind::Folder) {
    ++Folders;
    Chain.push_back(TLevel{names.back(), std::string(), false});
    return;
  }
  if (Entry.Kind == TKind::Link) {
    ++Links;
    const std::string fault = LinkTargetFault(Entry.Target, depth);
    if (!fault.empty()) Fail(number, Entry.Path, "is a link whose target " + Quoted(Entry.Target) + " " + fault);
    return;
  }
  ++Files;
  if (Entry.Offset != NextOffset)
    Fail(number, Entry.Path,
         "begins at " + std::to_string(Entry.Offset) + " in the file-data area, not at " +
             std::to_string(NextOffset) + " behind the file before it");
  NextOffset += Entry.Size;
  if (NextOffset > Preamble.DataSize)
    Fail(number, Entry.Path,
         "runs to " + std::to_string(NextOffset) + ", beyond the " + std::to_string(Preamble.DataSize) +
             " bytes of file data the manifest announces");
}

void TManifestChecker::Finish(uint32_t BlocksRead) {
  if (BlocksRead != Preamble.BlockCount)
    throw EManifestError("the manifest announces " + std::to_string(Preamble.BlockCount) + " blocks but " +
                         std::to_string(BlocksRead) + " were read");
  if (Entries != Preamble.EntryCount)
    throw EManifestError("the manifest announces " + std::to_string(Preamble.EntryCount) + " entries but holds " +
                         std::to_string(Entries));
  if (NextOffset != Preamble.DataSize)
    throw EManifestError("the files take " + std::to_string(NextOffset) + " bytes, but the manifest announces " +
                         std::to_string(Preamble.DataSize));
}

}  // namespace manifest
