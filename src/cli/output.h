#pragma once
// The rows the command line prints: the window's texts of a step or of a run's end,
// the stop, the message and the analysis, as text, CSV (RFC 4180 quoting, a
// header) or JSON (one object a line). Every text stands as the window shows it,
// leading blank included; numbers of the analysis are written with "." whatever
// the locale.

#include <string>
#include <utility>
#include <vector>

#include "cli/headless_run.h"
#include "cli/options.h"

namespace qv::cli {

// The swept inputs of a run, as option and value.
using RunLabel = std::vector<std::pair<std::string, std::string>>;

class RowWriter {
 public:
  // `inputs`: the options a sweep varies, the first columns of every row.
  // `only`: the fields to write, in this order; empty: all of them. A name that is
  // no field is a UsageError.
  RowWriter(Format format, std::vector<std::string> inputs, bool insight,
            std::vector<std::string> only = {});

  // The header line (CSV and the text table); empty when the format has none.
  std::string header() const;
  // A row of a step during a run (--every).
  std::string stepRow(const RunLabel& label, const StepTexts& texts) const;
  // The row of a run's end.
  std::string endRow(const RunLabel& label, const Outcome& outcome) const;
  // A single run's end in the text format: one "name  value" line per field.
  std::string endRecord(const Outcome& outcome) const;

 private:
  struct Field {
    std::string name;
    std::string value;
    bool number = false;  // JSON: written bare
  };
  std::vector<Field> fields(const RunLabel& label, const StepTexts& texts,
                            const Outcome* outcome) const;
  std::string line(const std::vector<Field>& fields) const;

  Format format_;
  std::vector<std::string> inputs_;
  bool insight_;
  std::vector<std::string> only_;
};

const char* stopName(Stop stop);

}  // namespace qv::cli
