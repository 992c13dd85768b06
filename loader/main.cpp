// The entry point: the platform's host, the main sequence, its exit code.
#include "host/host.h"
#include "host/platform_host.h"
#include "loader/main_sequence.h"

int main(int argc, char** argv) {
  THostScope scope(PlatformHost(argc, argv));
  return RunMainSequence();
}
