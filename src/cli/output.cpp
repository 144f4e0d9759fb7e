/*
 * Turns the texts of a step or of a run's end into printable output. fields() builds an ordered
 * list of named values, and line() joins such a list in the chosen format; the header and both
 * kinds of row pass through both, so their columns agree. The constructor also calls fields(),
 * with no outcome, to learn which names exist. endRecord() takes the same list but lays it out
 * itself, one field below the other.
 */
#include "cli/output.h"

#include <algorithm>
#include <charconv>

#include "insight/report.h"
#include "results/csv.h"

namespace qv::cli {
namespace {

// Column widths of the text table: a number's text holds at most 31 characters.
size_t textWidth(const std::string& name) {
  // These are minimum widths: line() pads up to them and never cuts, so a longer value pushes the
  // rest of its row to the right.
  if (name == "result" || name == "term" || name == "denominator" || name == "estimate" ||
      name == "bracket_low" || name == "bracket_high")
    return 31;
  if (name == "base") return 20;
  if (name == "reason") return 48;
  if (name == "recognised" || name == "convergence") return 36;
  if (name == "verdict") return 28;
  if (name == "method") return 12;
  if (name == "stop") return 11;
  // The name must fit as a heading: "steps" gets 10 columns, "trusted_digits" its own 14.
  return std::max<size_t>(name.size(), 10);
}

std::string jsonString(const std::string& v) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string q = "\"";
  // The unsigned type matters: as a negative char, a byte from 0x80 up would pass the test for
  // control characters and index kHex below zero. Such bytes are copied unchanged, so UTF-8 text
  // stays intact.
  for (unsigned char c : v) {
    switch (c) {
      case '"':
        q += "\\\"";
        break;
      case '\\':
        q += "\\\\";
        break;
      case '\n':
        q += "\\n";
        break;
      case '\r':
        q += "\\r";
        break;
      case '\t':
        q += "\\t";
        break;
      default:
        if (c < 0x20) {
          q += "\\u00";
          q += kHex[c >> 4];
          q += kHex[c & 15];
        } else {
          q += char(c);
        }
    }
  }
  return q + '"';
}

// The shortest text that reads back as the same double; "." whatever the locale.
std::string numberText(double v) {
  char text[32];
  // to_chars writes no terminating zero, so the string is cut at the returned end. The longest
  // shortest form of a double has 24 characters and fits.
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

// A table row is one line: the breaks of a message become blanks.
std::string oneLine(std::string v) {
  // Each character is replaced singly, so "\r\n" leaves two blanks.
  std::replace_if(
      v.begin(), v.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return v;
}

}  // namespace

const char* stopName(Stop stop) {
  switch (stop) {
    case Stop::Running:
      return "";
    case Stop::Settled:
      return "settled";
    case Stop::Zero:
      return "zero";
    case Stop::Infinity:
      return "infinity";
    case Stop::Limit:
      return "limit";
    case Stop::Interrupted:
      return "interrupted";
    case Stop::Failed:
      return "failed";
  }
  return "";
}

RowWriter::RowWriter(Format format, std::vector<std::string> inputs, bool insight,
                     std::vector<std::string> only)
    : format_(format), inputs_(std::move(inputs)), insight_(insight) {
  // only_ is still empty here, so fields() returns the full list. That is why only_ is assigned
  // last, once every name has been checked. The list depends on insight_, so a name of the
  // analysis is refused without it.
  const std::vector<Field> all = fields({}, {}, nullptr);
  for (const std::string& name : only) {
    if (std::none_of(all.begin(), all.end(), [&](const Field& f) { return f.name == name; })) {
      std::string names;
      for (const Field& f : all) names.append(names.empty() ? "" : ",").append(f.name);
      throw UsageError("--fields: \"" + name + "\" is none of " + names +
                       (insight ? "" : " (the analysis' fields come with --insight)"));
    }
  }
  only_ = std::move(only);
}

// The names and their order depend only on inputs_, insight_ and only_, never on the outcome. What
// is unknown becomes an empty value rather than a missing field; otherwise rows would slip against
// the header.
std::vector<RowWriter::Field> RowWriter::fields(const RunLabel& label, const StepTexts& texts,
                                                const Outcome* outcome) const {
  std::vector<Field> f;
  for (const std::string& input : inputs_) {
    std::string value;
    // An input absent from the label stays empty; if an option occurs twice, the last value wins.
    for (const auto& [option, v] : label)
      if (option == input) value = v;
    f.push_back({input, value});
  }
  f.push_back({"steps", texts.steps});
  f.push_back({"result", texts.result});
  f.push_back({"term", texts.term});
  f.push_back({"denominator", texts.denominator});
  f.push_back({"base", texts.base});
  f.push_back({"stop", outcome ? stopName(outcome->stop) : ""});
  f.push_back({"reason", outcome ? outcome->reason : ""});
  if (insight_) {
    // Null for a step row and for an outcome without analysis; every column below then stays
    // empty. It points into the outcome, so nothing is copied.
    const insight::Report* r = outcome && outcome->insight ? &*outcome->insight : nullptr;
    const bool estimate = r && r->hasEstimate;
    // The rate is written only for these three findings; otherwise its column is empty.
    const bool rate = r && (r->convergence == insight::Convergence::Geometric ||
                            r->convergence == insight::Convergence::Algebraic ||
                            r->verdict == insight::Verdict::GrowsLikePower);
    f.push_back({"estimate", estimate ? insight::estimateText(*r) : ""});
    // The trailing true marks a number, which JSON writes without quotes. The estimate and the
    // bracket ends carry no such mark and stay strings, which keeps their digits as written.
    f.push_back({"trusted_digits", r ? std::to_string(r->trustedDigits) : "", true});
    f.push_back({"verdict", r ? insight::verdictText(*r) : ""});
    f.push_back({"convergence", r ? insight::convergenceText(*r) : ""});
    f.push_back({"rate", rate ? numberText(r->rate) : "", true});
    f.push_back({"method", estimate ? insight::methodText(r->method) : ""});
    // The bracket's ends rounded outwards, so that they still hold the limit.
    f.push_back({"bracket_low", r && r->bracket ? insight::toText(r->bracket->low, 30, -1) : ""});
    f.push_back({"bracket_high", r && r->bracket ? insight::toText(r->bracket->high, 30, 1) : ""});
    f.push_back({"recognised", r && r->recognised ? r->recognised->form : ""});
    f.push_back({"recognised_digits",
                 r && r->recognised ? std::to_string(r->recognised->digits) : "", true});
  }
  f.push_back({"message", outcome ? outcome->message : ""});
  if (only_.empty()) return f;
  std::vector<Field> chosen;
  // The outer loop runs over the requested names, so they set the column order, and a name given
  // twice yields its column twice.
  for (const std::string& name : only_)
    for (const Field& field : f)
      if (field.name == name) chosen.push_back(field);
  return chosen;
}

std::string RowWriter::line(const std::vector<Field>& fields) const {
  std::string out;
  switch (format_) {
    case Format::Csv:
      for (size_t i = 0; i < fields.size(); ++i)
        out.append(i ? "," : "").append(csvField(fields[i].value));
      break;
    case Format::Json:
      out.push_back('{');  // a literal assigned here warns falsely in GCC 12 (-Wrestrict)
      for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        out.append(i ? "," : "").append(jsonString(f.name)).append(":");
        // An empty number has no bare form in JSON, so it becomes null; an empty text becomes "".
        out += f.number ? (f.value.empty() ? "null" : f.value) : jsonString(f.value);
      }
      out += "}";
      break;
    case Format::Text:
      for (size_t i = 0; i < fields.size(); ++i) {
        std::string v = oneLine(fields[i].value);
        // The last column needs no padding, and taking the larger size keeps resize from cutting a
        // long value. Blanks left by empty columns at the end are trimmed below.
        if (i + 1 < fields.size()) v.resize(std::max(v.size(), textWidth(fields[i].name)), ' ');
        out.append(i ? "  " : "").append(v);
      }
      while (!out.empty() && out.back() == ' ') out.pop_back();
      break;
  }
  return out + "\n";
}

std::string RowWriter::header() const {
  if (format_ == Format::Json) return {};
  std::vector<Field> names = fields({}, {}, nullptr);
  for (Field& f : names) {
    // With each name standing as its own value, line() gives the header the same quoting and
    // widths as the rows.
    f.value = f.name;
    f.number = false;
  }
  return line(names);
}

std::string RowWriter::stepRow(const RunLabel& label, const StepTexts& texts) const {
  return line(fields(label, texts, nullptr));
}

std::string RowWriter::endRow(const RunLabel& label, const Outcome& outcome) const {
  return line(fields(label, outcome.texts, &outcome));
}

std::string RowWriter::endRecord(const Outcome& outcome) const {
  std::string out;
  // The label is empty, so the swept inputs have no values and are skipped with the other empty
  // fields.
  for (const Field& f : fields({}, outcome.texts, &outcome)) {
    if (f.value.empty()) continue;
    std::string name = f.name;
    // The longest name that can arrive here, "recognised_digits", has 17 characters, so 19 leaves
    // at least two blanks and cuts nothing.
    name.resize(19, ' ');
    std::string line = name + f.value;
    while (line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace qv::cli
