// The host of the platform this build is for, made once from the program's arguments. Each
// platform folder under host/ defines it.
#pragma once

#include "host/host.h"

THost& PlatformHost(int Argc, char** Argv);
