/*
 * Quotes a field only when needed: a"b becomes "a""b", while ab and an empty text stay unchanged.
 */
#include "results/csv.h"

namespace qv {

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) {
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  quoted += '"';
  return quoted;
}

}  // namespace qv
