// The two forms of `distpack inspect`'s listing: text for people, JSON for programs. Both go
// to standard output as the findings come; the first problem also goes to standard error as
// one line.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "tools/distpack/inspect.h"

namespace distpack {

std::unique_ptr<TInspectSink> MakeTextReport(std::FILE* Out, std::FILE* Err, const std::string& Path);
std::unique_ptr<TInspectSink> MakeJsonReport(std::FILE* Out, std::FILE* Err, const std::string& Path);

// The problem as one line, the way both forms write it to standard error.
std::string ProblemLine(const std::string& Path, const TProblem& Problem);

}  // namespace distpack
