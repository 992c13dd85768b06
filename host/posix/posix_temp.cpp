// PLACEHOLDER until the temporary-file service lands: nothing is created.
#include <unistd.h>

#include "host/posix/posix_host.h"

unsigned TPosixHost::CreateTempFile(const char*, char*) { return 0; }

bool TPosixHost::DeleteByName(const char* name) { return ::unlink(name) == 0; }
