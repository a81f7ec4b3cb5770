// The command line of a Windows child process, built from an argument list so that the child's
// CommandLineToArgvW (or C runtime) reads back exactly the same list. Pure text: tested everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// One argument in the standard quoting: left as it is when it has no blank, tab, line end or quote
// and is not empty; otherwise put in quotes, with backslashes doubled where a quote follows them.
[[nodiscard]] std::string quoteWindowsArgument(const std::string& arg);

// The program (quoted when it has a blank: the first word is read without backslash rules) and every
// argument in the standard quoting, separated by single blanks.
[[nodiscard]] std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& args);

// The longest command line CreateProcessW accepts, in UTF-16 units with the closing null.
inline constexpr std::size_t kMaxWindowsCommandLine = 32767;

// Empty when a command line of `units` UTF-16 units fits; otherwise the reason, for the user.
[[nodiscard]] std::string commandLineLengthError(std::size_t units);

// True for a .bat or .cmd file, which Windows runs through cmd.exe: cmd reads the arguments by its
// own rules (& | < > ^ %), so no argument list can be passed to one safely.
[[nodiscard]] bool isBatchFile(const std::string& path);

}  // namespace platform
