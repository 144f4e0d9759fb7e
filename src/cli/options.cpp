/*
 * Turns the argument strings of a run or a sweep into an Options value and later derives the
 * inputs of each run from it. parseOptions reads the arguments once, left to right; options that
 * set an input go through one table by way of setInput, and in a sweep a value holding a comma or
 * colon becomes an Axis instead. Range arithmetic is done on scaled 128-bit integers, so decimal
 * steps such as 0.1 stay exact. Once parsing has bounded the number of runs, sweepSize, sweepPlace
 * and sweepRun map a run's number to one value per axis. Input that cannot be read ends in a
 * UsageError.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "engine/patterns.h"

namespace qv::cli {
namespace {

// The largest sweep the command line makes: a typing slip in a range ("1:1e9")
// should fail at once, not fill the memory.
constexpr size_t kMaxSweepRuns = 10'000'000;

std::string quoted(std::string_view v) {
  std::string q = "\"";
  return q.append(v).append("\"");
}

// Takes the option without its dashes and adds them here. Being noreturn, it lets functions such
// as sourceOf end on a call to it without returning a value.
[[noreturn]] void fail(std::string_view option, const std::string& what) {
  throw UsageError(std::string("--").append(option) + ": " + what);
}

std::optional<long long> wholeNumber(std::string_view text) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be used up, so "12x" gives nothing; nor does "+5" or " 5", since
  // from_chars skips neither a plus sign nor blanks. A number beyond long long arrives as an error
  // code.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

int32_t positive(std::string_view option, std::string_view value, int32_t min,
                 int32_t max = std::numeric_limits<int32_t>::max()) {
  const auto v = wholeNumber(value);
  // Compared as long long before the cast, so 4294967297 is refused rather than wrapped to 1. Both
  // bounds are allowed values.
  if (!v || *v < min || *v > max)
    fail(option, quoted(value) + " is not a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max));
  return static_cast<int32_t>(*v);
}

Source sourceOf(std::string_view value) {
  if (value == "natural") return Source::Natural;
  if (value == "factorial") return Source::Factorial;
  if (value == "fibonacci") return Source::Fibonacci;
  if (value == "prime") return Source::Prime;
  fail("source", quoted(value) + " is none of natural, factorial, fibonacci, prime");
}

// The entry's index, or its text exactly as the list shows it.
int patternOf(std::string_view value) {
  const auto& entries = kSequencePatterns;
  // A number outside the list is not refused yet: it falls through to the comparison by text and
  // fails after it.
  if (const auto i = wholeNumber(value);
      i && *i >= 0 && *i < static_cast<long long>(entries.size()))
    return static_cast<int>(*i);
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == value) return static_cast<int>(i);
  fail("pattern", quoted(value) + " is neither an entry's index 0-6 nor its text as listed (\"" +
                      std::string(entries[0]) + "\", ...)");
}

// The options that set an input, and so may be swept.
struct InputOption {
  std::string_view name;
  // A plain function pointer, so a lambda put in the table cannot capture anything.
  void (*set)(RunInputs&, std::string_view);
};

// Makes one setter per text field, each with the signature the table needs. The text is stored
// unchecked.
template <std::optional<std::string> RunInputs::*Field>
void text(RunInputs& in, std::string_view v) {
  in.*Field = std::string(v);
}

// A row here is enough to make an option take a value, be settable and be sweepable, because
// takesValue, setInput and parseOptions all rely on this table. The switches for reciprocal and
// sqrt take no value and are handled in parseOptions.
constexpr InputOption kInputs[] = {
    {"num", text<&RunInputs::num>},
    {"start", text<&RunInputs::start>},
    {"interval", text<&RunInputs::interval>},
    {"exp", text<&RunInputs::exp>},
    {"checkpoint", text<&RunInputs::checkpoint>},
    {"term-multiplier", text<&RunInputs::termMultiplier>},
    {"result-multiplier", text<&RunInputs::resultMultiplier>},
    {"source", [](RunInputs& in, std::string_view v) { in.source = sourceOf(v); }},
    {"pattern", [](RunInputs& in, std::string_view v) { in.pattern = patternOf(v); }},
    {"steps", [](RunInputs& in, std::string_view v) { in.steps = positive("steps", v, 1); }},
};

// The pointer leads into the static table and stays valid; null means the name is not an input.
const InputOption* inputOption(std::string_view name) {
  for (const InputOption& o : kInputs)
    if (o.name == name) return &o;
  return nullptr;
}

using Wide = Axis::Wide;

// A decimal number as a whole number of units of 10^-decimals.
struct Fixed {
  // Trailing zeros count: "1.50" is 150 units with 2 decimals, and a range containing it writes
  // its values with 2 decimals.
  Wide units;
  int decimals;
};

// Reads "-1.25" as -125 units with 2 decimals. ".5" and "5." are accepted; an empty text, a lone
// sign or a lone point is not.
std::optional<Fixed> fixedOf(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  const size_t point = t.find('.');
  const std::string_view whole = t.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : t.substr(point + 1);
  // Thirty digits stay below 10^30, well inside 128 bits, so the loop below needs no overflow
  // check. Leading zeros count towards the limit.
  if ((whole.empty() && fraction.empty()) || whole.size() + fraction.size() > 30) return {};
  Wide units = 0;
  for (std::string_view part : {whole, fraction})
    for (char c : part) {
      // This also catches a second point: "1.2.3" leaves "2.3" as the fraction.
      if (c < '0' || c > '9') return {};
      units = units * 10 + (c - '0');
    }
  return Fixed{negative ? -units : units, static_cast<int>(fraction.size())};
}

// Checked steps of the range arithmetic: false when the result leaves the 128-bit range.
bool times(Wide a, Wide b, Wide& out) { return !__builtin_mul_overflow(a, b, &out); }
bool plus(Wide a, Wide b, Wide& out) { return !__builtin_add_overflow(a, b, &out); }
bool minus(Wide a, Wide b, Wide& out) { return !__builtin_sub_overflow(a, b, &out); }

// Rewrites the number with more decimals: 1.1 (11 units) at 2 decimals becomes 110. `decimals`
// must not be below f.decimals, or the units come back unscaled.
bool scaled(const Fixed& f, int decimals, Wide& out) {
  out = f.units;
  for (int i = f.decimals; i < decimals; ++i)
    if (!times(out, 10, out)) return false;
  return true;
}

std::string fixedText(Wide units, int decimals) {
  const bool negative = units < 0;
  // The sign is taken off first because % on a negative number gives negative remainders, which
  // would not map to digits.
  if (negative) units = -units;
  std::string reversed;  // the digits from the last one
  // Running on while i <= decimals pads with zeros up to one digit before the point: -5 units at 2
  // decimals collect "50.0" and then "-", which reversed is "-0.05". Zero still yields a digit.
  for (int i = 0; units > 0 || i <= decimals; ++i) {
    if (i == decimals && decimals > 0) reversed += '.';
    reversed += char('0' + int(units % 10));
    units /= 10;
  }
  if (negative) reversed += '-';
  return {reversed.rbegin(), reversed.rend()};
}

// Empty parts are kept ("1,,2" gives three), and even an empty text gives one part, so a list axis
// made from the result is never empty.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    // Without a further separator `at` is npos, and substr cuts the huge length down to the rest
    // of the text.
    parts.emplace_back(text.substr(from, at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

// The options that take a value, besides the inputs.
bool takesValue(std::string_view name) {
  // A new option with a value must be named here and get its own branch in parseOptions; without
  // the branch it would end up in setInput, which refuses names outside the table.
  return inputOption(name) || name == "format" || name == "every" || name == "log" ||
         name == "jobs" || name == "fields";
}

Format formatOf(std::string_view value) {
  if (value == "text") return Format::Text;
  if (value == "csv") return Format::Csv;
  if (value == "json") return Format::Json;
  fail("format", quoted(value) + " is none of text, csv, json");
}

}  // namespace

// Besides storing values it serves parseOptions as the check for swept ones. Only source, pattern
// and steps can refuse a value.
void setInput(RunInputs& inputs, std::string_view option, std::string_view value) {
  const InputOption* o = inputOption(option);
  if (!o) fail(option, "no such input");
  o->set(inputs, value);
}

// For "1.1:3.0:0.1" one decimal is enough, so the ends are 11 and 30, the step 1, the span 19 and
// the count 20.
Axis rangeAxis(std::string_view option, std::string_view range) {
  const std::vector<std::string> parts = split(range, ':');
  std::optional<Fixed> first, last, step;
  // With any other number of parts the three stay empty, and the test below reports that in the
  // same way as an unreadable number.
  if (parts.size() == 3) {
    first = fixedOf(parts[0]);
    last = fixedOf(parts[1]);
    step = fixedOf(parts[2]);
  }
  if (!first || !last || !step)
    fail(option, quoted(range) + " is no range FIRST:LAST:STEP of decimal numbers");
  const int decimals = std::max({first->decimals, last->decimals, step->decimals});
  Wide a, b, s, span;
  if (!scaled(*first, decimals, a) || !scaled(*last, decimals, b) || !scaled(*step, decimals, s) ||
      !minus(b, a, span))
    fail(option, quoted(range) + " holds numbers too large to step through");
  // Zero is tested first because the span is divided by the step. A falling range needs a negative
  // step: 5:1:-2 gives 5, 3, 1.
  if (s == 0 || span / s < 0)
    fail(option, "the step of " + quoted(range) + " does not lead from FIRST to LAST");
  Wide count;
  // The division drops the remainder, so LAST is left out when no step lands on it: 1:2:0.3 has
  // span 10 and step 3, giving 1.0, 1.3, 1.6, 1.9. The limit is tested before the count is
  // narrowed to size_t.
  if (!plus(span / s, 1, count) || count > Wide(kMaxSweepRuns))
    fail(option, quoted(range) + " makes more than " + std::to_string(kMaxSweepRuns) + " values");
  // |a + i * s| <= max(|a|, |b|) for every i below count, so no value overflows.
  return Axis::range(std::string(option), a, s, size_t(count), decimals);
}

std::vector<std::string> rangeValues(std::string_view option, std::string_view range) {
  const Axis axis = rangeAxis(option, range);
  // Holds every value in memory at once, unlike the axis it reads them from.
  std::vector<std::string> values;
  for (size_t i = 0; i < axis.size(); ++i) values.push_back(axis.value(i));
  return values;
}

// `values` must not be empty: an empty list_ is how size() and value() recognise a range.
Axis Axis::list(std::string option, std::vector<std::string> values) {
  Axis a;
  a.option_ = std::move(option);
  a.list_ = std::move(values);
  return a;
}

Axis Axis::range(std::string option, Wide first, Wide step, size_t count, int decimals) {
  Axis a;
  a.option_ = std::move(option);
  a.first_ = first;
  a.step_ = step;
  a.count_ = count;
  a.decimals_ = decimals;
  return a;
}

std::string Axis::value(size_t i) const {
  // With first 11, step 1 and 1 decimal, value 2 is 13 units, "1.3". A range does not check i,
  // while a list throws for an index past its end.
  return list_.empty() ? fixedText(first_ + Wide(i) * step_, decimals_) : list_.at(i);
}

Options parseOptions(bool sweep, const std::vector<std::string>& args) {
  Options o;
  o.sweep = sweep;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      // Parsing goes on after this, so a bad option elsewhere in the arguments still throws.
      o.help = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0 || arg.size() == 2)
      throw UsageError(quoted(arg) + " is no option (options begin with --)");
    std::string name = arg.substr(2);
    std::optional<std::string> value;
    // Only the first "=" separates, so a value may contain more of them. "--start=" gives an empty
    // value, which differs from none and does not consume the next argument.
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    if (!takesValue(name)) {
      if (value) fail(name, "takes no value");
      if (name == "reciprocal")
        o.inputs.reciprocal = true;
      else if (name == "no-reciprocal")
        o.inputs.reciprocal = false;
      else if (name == "sqrt")
        o.inputs.sqrt = true;
      else if (name == "insight")
        o.insight = true;
      else
        fail(name, "no such option (see --help)");
      continue;
    }
    // A value may begin with "-" (a negative interval), so the next argument is
    // taken whatever it is.
    if (!value) {
      if (i + 1 >= args.size()) fail(name, "needs a value");
      value = args[++i];
    }
    if (name == "format") {
      o.format = formatOf(*value);
    } else if (name == "fields") {
      o.fields = split(*value, ',');
    } else if (name == "every") {
      o.every = positive(name, *value, 1);
    } else if (name == "jobs") {
      if (!sweep) fail(name, "belongs to quorvane sweep");
      o.jobs = positive(name, *value, 1, kMaxJobs);
    } else if (name == "log") {
      if (sweep) fail(name, "belongs to quorvane run (every run of a sweep would need a file)");
      if (value->empty()) fail(name, "needs a file name");
      o.log = *value;
    } else if (sweep &&
               (value->find(',') != std::string::npos || value->find(':') != std::string::npos)) {
      // Names reaching this branch are inputs, since takesValue let them through and the others
      // were handled above. A comma wins over a colon: "1:3,5" is a list whose first value is
      // "1:3".
      const bool list = value->find(',') != std::string::npos;
      Axis axis = list ? Axis::list(name, split(*value, ',')) : rangeAxis(name, *value);
      // A repeated input loses its earlier place as well: the new axis goes to the end and so
      // varies fastest.
      std::erase_if(o.axes, [&](const Axis& a) { return a.option() == name; });
      // Each value is checked; a range's values lie between its ends.
      RunInputs probe;
      if (list) {
        for (size_t k = 0; k < axis.size(); ++k) setInput(probe, name, axis.value(k));
      } else {
        // All values of a range have the same number of decimals, so the ends show whether those
        // between can be read: --steps 1:2:0.5 fails on "1.0", which is not a whole number.
        setInput(probe, name, axis.value(0));
        setInput(probe, name, axis.value(axis.size() - 1));
      }
      o.axes.push_back(std::move(axis));
    } else {
      // The last one given counts, also over an earlier list or range.
      std::erase_if(o.axes, [&](const Axis& a) { return a.option() == name; });
      // Had the earlier axis been left in place, sweepRun would write its values over this one.
      setInput(o.inputs, name, *value);
    }
  }
  if (sweep && !o.help && o.axes.empty())
    throw UsageError(
        "a sweep needs an input with several values (--exp 1.1:3.0:0.1, --start 1,2,1000)");
  size_t runs = 1;
  for (const Axis& a : o.axes) {
    // The product is tested after each axis rather than once at the end, so it is stopped before
    // many factors could wrap it around to a small number.
    runs *= a.size();
    if (runs > kMaxSweepRuns)
      throw UsageError("the sweep makes more than " + std::to_string(kMaxSweepRuns) + " runs");
  }
  return o;
}

// Multiplies without an overflow check, relying on the limit parseOptions has applied. Without
// axes the result is 1.
size_t sweepSize(const Options& options) {
  size_t runs = 1;
  for (const Axis& axis : options.axes) runs *= axis.size();
  return runs;
}

std::vector<size_t> sweepPlace(const Options& options, size_t i) {
  std::vector<size_t> place(options.axes.size());
  // Reads i as a number whose digits have the axes' sizes as bases, lowest digit last. With sizes
  // 2 and 3, run 4 gives 4 % 3 = 1 on the last axis, then 4 / 3 = 1 on the first: {1, 1}.
  for (size_t k = options.axes.size(); k-- > 0;) {
    place[k] = i % options.axes[k].size();
    i /= options.axes[k].size();
  }
  return place;
}

// Depends on nothing but its arguments, so runs can be derived singly and in any order. The axes
// are applied over a copy of the fixed inputs and win over a value given there for the same
// option.
RunInputs sweepRun(const Options& options, size_t i) {
  RunInputs run = options.inputs;
  const std::vector<size_t> place = sweepPlace(options, i);
  for (size_t k = 0; k < place.size(); ++k)
    setInput(run, options.axes[k].option(), options.axes[k].value(place[k]));
  return run;
}

std::string usage(bool sweep) {
  std::string u = sweep ? "Usage: quorvane sweep [options]\n"
                          "Many runs that differ in one or more inputs, one row per run, in the\n"
                          "order of the inputs. Give an input several values as a list (--start\n"
                          "1,2,1000) or a range FIRST:LAST:STEP (--exp 1.1:3.0:0.1); the last one\n"
                          "given varies fastest.\n"
                        : "Usage: quorvane run [options]\n"
                          "One series run without a display, on the engine of the window; prints\n"
                          "the texts the window shows when the run ends.\n";
  // The limits in this text, such as 0-6 for the pattern and 1 to 1024 for the jobs, are written
  // out by hand and must be changed together with the pattern list and kMaxJobs.
  u += "\nInputs (as typed into the window; left out: the window's initial value):\n"
       "  --num TEXT                numerator (Num.)\n"
       "  --start TEXT              start value of the natural numbers (Den.)\n"
       "  --interval TEXT           interval of the natural numbers (or factorials)\n"
       "  --exp TEXT                exponent, decimal or fraction (2, 1.5, 2/3)\n"
       "  --source NAME             natural | factorial | fibonacci | prime\n"
       "  --reciprocal, --no-reciprocal\n"
       "  --pattern ENTRY           the operator pattern: its index 0-6 or its text\n"
       "                            (\"1 + x + x + x + ...\", ...)\n"
       "  --checkpoint TEXT         steps between checkpoints (Max); a checkpoint is\n"
       "                            answered OK\n"
       "  --term-multiplier TEXT    multiplier of every term\n"
       "  --result-multiplier TEXT  multiplier of the shown result\n"
       "  --sqrt                    show the square root of the result\n"
       "Stop:\n"
       "  --steps N                 at most N steps; otherwise until the run settles, a\n"
       "                            term falls below zero, a denominator passes infinity\n"
       "                            or the run fails\n"
       "Output:\n"
       "  --format text|csv|json    text (default), CSV with a header, or one JSON\n"
       "                            object per line\n"
       "  --every N                 a row every N steps besides the final one\n"
       "  --fields A,B,...          only these fields, in this order (the header of\n"
       "                            --format csv names them all)\n"
       "  --insight                 the limit estimate, its trusted digits and the\n"
       "                            recognised constant\n";
  // Each subcommand lists only its own option here, matching parseOptions, which refuses --jobs
  // for a run and --log for a sweep.
  u += sweep ? "  --jobs N                  runs at once, 1 to 1024 (default: one per core)\n"
             : "  --log FILE                the results file's lines of every step to FILE\n";
  u += "\nAn option given more than once counts as given last (for a sweep's input also\n"
       "over an earlier list or range).\n";
  u += "\nExit status: 0 when every run ended normally (settled, zero, infinity, step\n"
       "limit), 1 when a run failed or the window refused an input (its message on\n"
       "standard error), 2 for bad options; 128 + the signal's number when SIGINT,\n"
       "SIGTERM or SIGHUP stopped the runs (the rows made so far are written).\n";
  return u;
}

}  // namespace qv::cli
