// make-demo STUB SETUP-PROGRAM OUT: a small distribution file for trying the loader out.
#include <cstdio>
#include <exception>

#include "writer/dist_writer.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make-demo STUB SETUP-PROGRAM OUT\n");
    return 2;
  }
  try {
    writer::TDistPlan plan = writer::SimpleDistribution(writer::ReadFileBytes(argv[1]),
                                                        writer::ReadFileBytes(argv[2]), "the demo application");
    writer::WriteFileBytes(argv[3], writer::BuildDistribution(plan), true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
