// The command line of a Windows child process, built from an argument list so that the child's
// CommandLineToArgvW (or C runtime) reads back exactly the same list. Pure text: tested everywhere.
#pragma once

#include <string>
#include <vector>

namespace platform {

// One argument in the standard quoting: left as it is when it has no blank, tab, line end or quote
// and is not empty; otherwise put in quotes, with backslashes doubled where a quote follows them.
[[nodiscard]] std::string quoteWindowsArgument(const std::string& arg);

// The program (quoted when it has a blank: the first word is read without backslash rules) and every
// argument in the standard quoting, separated by single blanks.
[[nodiscard]] std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace platform
