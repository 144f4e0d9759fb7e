#pragma once
// `quorvane run` and `quorvane sweep`: the subcommands of the program that run
// series without a display.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qv::cli {

// Exit statuses.
inline constexpr int kExitNormal = 0;  // every run settled, reached zero, infinity or its limit
inline constexpr int kExitFailed = 1;  // a run failed or the window refused an input
inline constexpr int kExitUsage = 2;   // the options were bad

bool isSubcommand(std::string_view arg);

// Runs the subcommand args[0] with the options that follow. Rows go to `out`,
// messages to `err`; a progress line goes to `err` only when it is a terminal.
int runSubcommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool errIsTerminal);

}  // namespace qv::cli
