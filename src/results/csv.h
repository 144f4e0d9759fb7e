#pragma once
// CSV as RFC 4180 writes it, for every table the program exports (the Insight
// window's points and history, the command line's rows).

#include <string>

namespace qv {

// One field, quoted when it holds a comma, a quote, CR or LF (quotes doubled).
std::string csvField(const std::string& text);

}  // namespace qv
