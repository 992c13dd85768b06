// An arguments file: arguments that reach distpack through no shell and no build file, as
// setup_loader_add_distribution() writes them. One argument a line, each line ended by a line
// feed (the last one may lack it); within a line "\n" stands for a line feed and "\\" for a
// backslash, and no other backslash may stand; every other byte (a carriage return, a quote, a
// blank) is the argument's own. An empty line is an empty argument. A NUL byte is refused: no
// argument holds one.
#pragma once

#include <string>
#include <vector>

namespace distpack {

// The arguments the text of the file Path holds. Throws EUsage naming the file and the line.
std::vector<std::string> DecodeArgsFile(const std::string& Text, const std::string& Path);

// The same of the file itself; throws EUsage also when it cannot be read.
std::vector<std::string> ReadArgsFile(const std::string& Path);

}  // namespace distpack
