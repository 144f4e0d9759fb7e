#pragma once
// The command line of `quorvane run` and `quorvane sweep`. The options name the
// inputs of the main window and take their values as a user types them into its
// fields; an input left out keeps the value the window starts with. A sweep gives
// one or more inputs several values, as a list ("1,2,1000") or a range
// ("1.1:3.0:0.1"), and makes one run for every combination.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::cli {

// A command line that cannot be run; the text names the option.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Source { Natural, Factorial, Fibonacci, Prime };
enum class Format { Text, Csv, Json };

// What one run is given: the window's inputs and the step limit.
struct RunInputs {
  std::optional<Source> source;
  std::optional<bool> reciprocal;
  std::optional<int> pattern;  // the entry of the operator list, 0-6
  // Texts as typed into their fields.
  std::optional<std::string> num, start, interval, exp, checkpoint, termMultiplier,
      resultMultiplier;
  bool sqrt = false;
  // At most this many steps; none: until the run ends by itself.
  std::optional<int32_t> steps;
};

// A swept input: the option and its values in the order they run.
struct Axis {
  std::string option;  // without the leading "--"
  std::vector<std::string> values;
};

struct Options {
  bool sweep = false;
  bool help = false;
  RunInputs inputs;        // every input that is not swept
  std::vector<Axis> axes;  // sweep only: the last axis varies fastest
  Format format = Format::Text;
  int32_t every = 0;                // a row every so many steps; 0: none
  std::string log;                  // run only: the results file's lines go to this file
  bool insight = false;             // the limit estimate and the recognised constant
  std::vector<std::string> fields;  // the fields to write, in order; empty: all
  int jobs = 0;                     // sweep only: threads; 0: one per core
};

// Reads the arguments after the subcommand ("run" or "sweep").
Options parseOptions(bool sweep, const std::vector<std::string>& args);

// Sets one input of `inputs` from an option's value as the command line gives it.
void setInput(RunInputs& inputs, std::string_view option, std::string_view value);

// The values of a sweep's "a:b:s" range: a, a + s, ... up to b, each written with as
// many decimals as the widest of the three has.
std::vector<std::string> rangeValues(std::string_view option, std::string_view range);

// Every combination of the axes' values, the last axis varying fastest.
std::vector<RunInputs> sweepRuns(const Options& options);

std::string usage(bool sweep);

}  // namespace qv::cli
