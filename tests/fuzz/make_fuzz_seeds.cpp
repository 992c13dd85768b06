// make-fuzz-seeds DIR: writes the seed corpora into DIR/<target>/ (tests/fuzz/corpus in the
// source tree), each seed as seed-<what>, replacing seeds of the same name and leaving every
// other file there (reproducers, merged inputs) alone.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_seeds.h"
#include "writer/dist_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-fuzz-seeds DIR\n");
    return 2;
  }
  try {
    const std::vector<fuzz::TSeed> files = fuzz::DistributionSeeds();
    std::vector<fuzz::TSeed> scripted = files;
    for (fuzz::TSeed& s : fuzz::ScriptedDistributionSeeds()) scripted.push_back(std::move(s));
    const struct {
      const char* Target;
      std::vector<fuzz::TSeed> Seeds;
    } corpora[] = {{"distribution_fuzz", scripted},
                   {"blocks_fuzz", files},
                   {"setup_program_fuzz", files},
                   {"inspect_fuzz", fuzz::InspectSeeds()},
                   {"setup_header_fuzz", fuzz::SetupHeaderSeeds()},
                   {"cmdline_fuzz", fuzz::CmdlineSeeds()},
                   {"manifest_fuzz", fuzz::ManifestSeeds()},
                   {"icon_fuzz", fuzz::IconSeeds()},
                   {"resource_fuzz", fuzz::ResourceSeeds()}};
    for (const auto& c : corpora) {
      const std::filesystem::path dir = std::filesystem::path(argv[1]) / c.Target;
      std::filesystem::create_directories(dir);
      for (const fuzz::TSeed& s : c.Seeds) writer::WriteFileBytes((dir / s.Name).string(), s.Data);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-fuzz-seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
