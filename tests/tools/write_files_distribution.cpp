// write-files-distribution OUT STUB SETUP PATH...: a distribution file of the stub, the setup
// program (with no startup prompt) and a list of files for demo-setup: each PATH a file holding
// "x\n", the folders above it made before it, in the order given (which must be the list's:
// depth first, names ascending byte by byte). Written by the test fixtures' writer, which takes
// what distpack build refuses to pack: names that Windows cannot hold, for the tests of what
// demo-setup.exe does with them. Never installed.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/common/manifest.h"
#include "writer/dist_writer.h"
#include "writer/zlib_stream.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: write-files-distribution OUT STUB SETUP PATH...\n");
    return 2;
  }
  try {
    const writer::TBytes content = {'x', '\n'};
    std::vector<manifest::TEntry> entries;
    std::vector<std::string> folders;  // made so far
    writer::TBytes data;
    for (int i = 4; i < argc; ++i) {
      const std::string path = argv[i];
      for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        bool made = false;
        for (const std::string& f : folders) made = made || f == folder;
        if (made) continue;
        manifest::TEntry e;
        e.Kind = manifest::TKind::Folder;
        e.Mode = 0755;
        e.Path = folder;
        entries.push_back(e);
        folders.push_back(folder);
      }
      manifest::TEntry e;
      e.Path = path;
      e.Offset = static_cast<uint32_t>(data.size());
      e.Size = static_cast<uint32_t>(content.size());
      e.Adler = writer::Adler32(content);
      entries.push_back(e);
      data.insert(data.end(), content.begin(), content.end());
    }
    writer::TDistPlan plan =
        writer::SimpleDistribution(writer::ReadFileBytes(argv[2]), writer::ReadFileBytes(argv[3]), "Crafted", true);
    plan.FileData = writer::ZlibCompress(data);
    for (const writer::TBytes& block : manifest::EncodeManifest(entries, static_cast<uint32_t>(data.size()),
                                                                static_cast<uint32_t>(plan.FileData.size()))) {
      writer::TBlockPlan b;
      b.Content = block;
      plan.Blocks.push_back(writer::EncodeDataBlock(b));
    }
    writer::WriteFileBytes(argv[1], writer::BuildDistribution(plan), true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "write-files-distribution: %s\n", e.what());
    return 1;
  }
  return 0;
}
