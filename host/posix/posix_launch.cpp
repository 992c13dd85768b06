// PLACEHOLDER until launching lands: nothing is started.
#include "host/posix/posix_host.h"

TInstance TPosixHost::StartProgram(const char*, int) { return 0; }

int TPosixHost::WaitForProgram(TInstance) { return 0; }
