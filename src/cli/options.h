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

// A swept input: the option and its values in the order they run. A range's
// values are made when asked for, so that a long range takes no memory.
class Axis {
 public:
  __extension__ using Wide = __int128;

  static Axis list(std::string option, std::vector<std::string> values);
  // first, first + step, ... (count values), each with `decimals` decimals; the
  // caller has checked that every value fits.
  static Axis range(std::string option, Wide first, Wide step, size_t count, int decimals);

  const std::string& option() const { return option_; }  // without the leading "--"
  size_t size() const { return list_.empty() ? count_ : list_.size(); }
  std::string value(size_t i) const;

 private:
  std::string option_;
  std::vector<std::string> list_;
  Wide first_ = 0, step_ = 0;
  size_t count_ = 0;
  int decimals_ = 0;
};

// The most threads a sweep takes (--jobs).
inline constexpr int kMaxJobs = 1024;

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
  int jobs = 0;                     // sweep only: threads, 1 to kMaxJobs; 0: one per core
};

// Reads the arguments after the subcommand ("run" or "sweep").
Options parseOptions(bool sweep, const std::vector<std::string>& args);

// Sets one input of `inputs` from an option's value as the command line gives it.
void setInput(RunInputs& inputs, std::string_view option, std::string_view value);

// The values of a sweep's "a:b:s" range: a, a + s, ... up to b, each written with as
// many decimals as the widest of the three has.
Axis rangeAxis(std::string_view option, std::string_view range);
std::vector<std::string> rangeValues(std::string_view option, std::string_view range);

// How many runs a sweep makes: one for every combination of the axes' values.
size_t sweepSize(const Options& options);
// The inputs of run i, the last axis varying fastest.
RunInputs sweepRun(const Options& options, size_t i);
// The index of run i's value on each axis.
std::vector<size_t> sweepPlace(const Options& options, size_t i);

std::string usage(bool sweep);

}  // namespace qv::cli
