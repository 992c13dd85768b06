// write-distribution OUT STUB SETUP APPNAME: a distribution file of the stub, the setup
// program and a setup header naming APPNAME, written by the test fixtures' writer, which takes
// what distpack build refuses to write: for the tests of what the loader does with an
// application name whose startup question it must cut. Never installed.
#include <cstdio>
#include <exception>

#include "writer/dist_writer.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: write-distribution OUT STUB SETUP APPNAME\n");
    return 2;
  }
  try {
    const writer::TDistPlan plan =
        writer::SimpleDistribution(writer::ReadFileBytes(argv[2]), writer::ReadFileBytes(argv[3]), argv[4]);
    writer::WriteFileBytes(argv[1], writer::BuildDistribution(plan), true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "write-distribution: %s\n", e.what());
    return 1;
  }
  return 0;
}
