#include "tools/distpack/tree_scan.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "payload/format.h"
#include "tools/common/manifest_check.h"

namespace distpack {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Refuse(const fs::path& p, const std::string& why) {
  throw std::runtime_error("cannot pack " + p.string() + ": " + why);
}

uint16_t ModeOf(const fs::file_status& st) {
  return static_cast<uint16_t>(static_cast<unsigned>(st.permissions()) & manifest::MaxMode);
}

void Walk(const fs::path& folder, const std::string& prefix, TPackedTree& tree) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) Refuse(folder, "the folder cannot be read (" + ec.message() + ")");
  // Byte order, whatever order the file system lists them in.
  std::sort(names.begin(), names.end());

  for (const std::string& name : names) {
    const fs::path source = folder / name;
    const std::string path = prefix.empty() ? name : prefix + "/" + name;
    try {
      manifest::SplitPath(path);
    } catch (const manifest::EManifestError& e) {
      Refuse(source, std::string("its path inside the tree ") + e.what());
    }
    const fs::file_status st = fs::symlink_status(source, ec);
    if (ec) Refuse(source, ec.message());
    TPackedEntry e;
    e.Entry.Path = path;
    e.Entry.Mode = ModeOf(st);
    e.Source = source.string();
    if (fs::is_symlink(st)) Refuse(source, "it is a symbolic link; only folders and regular files are packed");
    if (fs::is_directory(st)) {
      e.Entry.Kind = manifest::TKind::Folder;
      tree.Entries.push_back(std::move(e));
      Walk(source, path, tree);
      continue;
    }
    if (!fs::is_regular_file(st)) Refuse(source, "it is neither a folder nor a regular file");
    const uintmax_t size = fs::file_size(source, ec);
    if (ec) Refuse(source, ec.message());
    if (size > Max32) Refuse(source, "it is " + std::to_string(size) + " bytes, beyond the 4,294,967,295 a 32-bit size holds");
    e.Entry.Kind = manifest::TKind::File;
    e.Entry.Offset = static_cast<uint32_t>(tree.DataSize);  // checked against 32 bits below
    e.Entry.Size = static_cast<uint32_t>(size);
    tree.DataSize += size;
    if (tree.DataSize > Max32)
      Refuse(source, "the files so far take " + std::to_string(tree.DataSize) +
                         " bytes, beyond the 4,294,967,295 a 32-bit position holds");
    tree.Entries.push_back(std::move(e));
  }
}

}  // namespace

TPackedTree ScanTree(const std::string& Root) {
  std::error_code ec;
  if (!fs::is_directory(Root, ec)) Refuse(Root, ec ? ec.message() : "it is not a folder");
  TPackedTree tree;
  Walk(Root, "", tree);
  return tree;
}

}  // namespace distpack
