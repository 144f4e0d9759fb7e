// Replays the reference vectors (tests/data/vectors/*.tsv) through the numeric layer
// and compares every result bit for bit. A plain program rather than a gtest suite so
// that the summary lines keep an exact, greppable format.
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/decimal.h"
#include "numeric/error.h"
#include "numeric/text.h"
#include "numeric/variant.h"

namespace {

using qv::Decimal;
using qv::uint128;
using qv::Variant;

// A malformed line in a vector file: reported as a failure, never skipped.
struct BadLine : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builds the value from the highest digit down: "42" gives 4, then 4 * 10 + 2. The 128-bit type is
// needed because decimal mantissas run to 29 digits. Signs are rejected, so callers strip them
// first.
uint128 parseDigits(std::string_view s) {
  if (s.empty()) throw BadLine("empty digits");
  uint128 v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') throw BadLine("bad digit");
    v = v * 10 + uint128(c - '0');
  }
  return v;
}

// Reads the form decimalForm writes: "-25e1" is mantissa 25 with one decimal place, so -2.5. The
// number after e is the scale, not a power of ten. The sign travels as its own flag, which keeps
// "-0e2" distinct from "0e2".
Decimal parseDecimal(std::string_view s) {
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  auto e = s.find('e');
  if (e == std::string_view::npos) throw BadLine("decimal without e");
  uint128 mantissa = parseDigits(s.substr(0, e));
  int scale = int(parseDigits(s.substr(e + 1)));
  return Decimal::fromParts(mantissa, scale, negative);
}

// Takes the double from its bit pattern, so no decimal rounding can creep in: 3ff8000000000000 is
// 1.5. Only the first 16 characters count, which lets a readable "/1.5" tail follow. Hex letters
// must be lower case, as doubleForm writes them.
double parseDouble(std::string_view s) {
  if (s.size() < 16) throw BadLine("short double");
  uint64_t bits = 0;
  for (char c : s.substr(0, 16)) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) throw BadLine("bad hex digit");
    bits = bits << 4 | uint64_t(digit);
  }
  return std::bit_cast<double>(bits);
}

// Works in 64 bits so that the magnitude 2147483648 fits before it is negated; callers then narrow
// the result to their own width.
int64_t parseInteger(std::string_view s) {
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  auto v = int64_t(parseDigits(s));
  return negative ? -v : v;
}

// Writes one code point as one to four bytes. The lead byte tells the length and each following
// byte carries six bits: U+00E9 becomes C3 A9, from 0xC0 | 3 and 0x80 | 0x29.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | cp >> 6);
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | cp >> 12);
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | cp >> 18);
    out += char(0x80 | (cp >> 12 & 0x3F));
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// The quoted text form; \uXXXX units are UTF-16 and become UTF-8 here.
std::string parseText(std::string_view s) {
  // The length check comes first, so that a lone quote is not taken as both the opening and the
  // closing one.
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') throw BadLine("text without quotes");
  s = s.substr(1, s.size() - 2);
  std::string out;
  // High half of a surrogate pair, held until the escape with its low half arrives; 0 means none
  // is waiting.
  uint32_t pendingHigh = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i == s.size()) throw BadLine("dangling escape");
    switch (s[i]) {
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'u': {
        // Here i stands on the u, so the last of the four hex digits is at i + 4 and that index
        // must exist.
        if (i + 4 >= s.size()) throw BadLine("short \\u");
        auto unit = uint32_t(std::stoul(std::string(s.substr(i + 1, 4)), nullptr, 16));
        // Leaves i on the last digit; the loop's own increment moves past it.
        i += 4;
        if (unit >= 0xD800 && unit < 0xDC00) {
          pendingHigh = unit;
        } else if (unit >= 0xDC00 && unit < 0xE000 && pendingHigh) {
          // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is
          // U+1F600.
          appendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
          pendingHigh = 0;
        } else {
          appendUtf8(out, unit);
        }
        break;
      }
      default:
        throw BadLine("unknown escape");
    }
  }
  return out;
}

// The codes are matched as exact text, so another spelling of the same number is a malformed line.
qv::Locale parseLocale(std::string_view s) {
  if (s == "0x0409") return qv::Locale::EnglishUS;
  if (s == "0x007f") return qv::Locale::Invariant;
  throw BadLine("unknown locale");
}

// The tag alone fixes the kind, so "I2:5" and "I4:5" give different variants. Each substr skips
// exactly the length of its tag. This matters because arithmetic on variants picks its result kind
// from the operands.
Variant parseVariant(std::string_view s) {
  if (s == "EMPTY") return Variant();
  if (s.starts_with("I2:")) return Variant::int16(int16_t(parseInteger(s.substr(3))));
  if (s.starts_with("I4:")) return Variant::int32(int32_t(parseInteger(s.substr(3))));
  if (s.starts_with("R8:")) return Variant(parseDouble(s.substr(3)));
  if (s.starts_with("DEC:")) return Variant(parseDecimal(s.substr(4)));
  if (s.starts_with("BSTR:")) return Variant(parseText(s.substr(5)));
  throw BadLine("unknown variant tag");
}

// Digits come out lowest first and are reversed at the end. The do-while runs once even for a zero
// mantissa, so zero is written "0e0" and not "e0".
std::string decimalForm(const Decimal& d) {
  uint128 m = d.mantissa();
  std::string digits;
  do {
    digits += char('0' + int(m % 10));
    m /= 10;
  } while (m != 0);
  std::reverse(digits.begin(), digits.end());
  return (d.negative() ? "-" : "") + digits + "e" + std::to_string(d.scale());
}

// The bits are padded to 16 digits so that the slash sits at a fixed place, which comparable
// relies on. The tail after it is only for people reading a mismatch: 1.5 gives
// "3ff8000000000000/1.5".
std::string doubleForm(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%016" PRIx64 "/%.17g", std::bit_cast<uint64_t>(v), v);
  return buf;
}

std::string textForm(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and miss
    // the range tests below.
    auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    if (c >= 0x20 && c <= 0x7E) {
      out += char(c);
      continue;
    }
    // Decode one UTF-8 sequence (a stray byte stands for itself) into UTF-16 units.
    uint32_t cp = c;
    // The lead byte tells how many bytes follow: two-byte sequences start at C0, three-byte at E0,
    // four-byte at F0.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Decodes only if the whole sequence lies inside the string; a sequence cut off at the end is
    // written byte by byte instead.
    if (extra && i + extra < s.size()) {
      // The mask keeps the lead byte's payload bits: 0x1F for one following byte, 0x0F for two,
      // 0x07 for three. C3 A9 thus gives 3 << 6 | 0x29, which is E9.
      cp = c & (0x3F >> extra);
      for (int k = 0; k < extra; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[++i]) & 0x3F);
    }
    char buf[16];
    if (cp >= 0x10000) {
      // Reverses the pairing in parseText: U+1F600 leaves 0xF600, whose upper ten bits give D83D
      // and lower ten DE00.
      cp -= 0x10000;
      std::snprintf(buf, sizeof buf, "\\u%04X\\u%04X", 0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF));
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04X", cp);
    }
    out += buf;
  }
  return out + "\"";
}

// Only the sign of the comparison counts, not its size.
std::string comparisonForm(int c) { return c < 0 ? "LT" : c > 0 ? "GT" : "EQ"; }

// Uses the tags parseVariant reads. Because the kind is part of the form, a result with the right
// value but the wrong kind counts as a mismatch.
std::string variantForm(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::Empty:
      return "EMPTY";
    case Variant::Kind::Int16:
      return "I2:" + std::to_string(v.asInt16());
    case Variant::Kind::Int32:
      return "I4:" + std::to_string(v.asInt32());
    case Variant::Kind::Double:
      return "R8:" + doubleForm(v.asDouble());
    case Variant::Kind::Decimal:
      return "DEC:" + decimalForm(v.asDecimal());
    case Variant::Kind::Text:
      return "BSTR:" + textForm(v.asText());
  }
  return "?";
}

// Gives errors a written form too, so that a vector can expect one as its result. A number without
// a form of its own falls to the default, which still shows it in the mismatch output.
std::string errorForm(int number) {
  switch (number) {
    case qv::kOverflow:
      return "ERR:OVERFLOW";
    case qv::kDivisionByZero:
      return "ERR:DIVBYZERO";
    case qv::kTypeMismatch:
      return "ERR:TYPEMISMATCH";
    case qv::kBadVariantType:
      return "ERR:0x80020008";
    case qv::kAutomationError:
      return "ERR:0x80004005";
    default:
      return "RunError " + std::to_string(number);
  }
}

// Results are compared in their written form; a double counts by its bit pattern
// only, so the readable "/%.17g" tail is dropped from both sides.
std::string_view comparable(std::string_view s) {
  // Doubles appear with the R8: tag inside variants and without it from operations that return a
  // bare double, so the slash is looked for at index 19 or 16.
  size_t start = s.starts_with("R8:") ? 3 : 0;
  if (s.size() > start + 16 && s[start + 16] == '/') return s.substr(0, start + 16);
  return s;
}

using Operands = std::vector<std::string_view>;
// The count covers operands only, not the operation name or the expected result. The operands are
// views into the line being checked, so run must not keep them.
struct Op {
  size_t operandCount;
  std::function<std::string(const Operands&)> run;
};

// Maps each operation name in the vector files to code that parses the operands, calls the numeric
// layer and writes the result. The transparent comparator lets checkLine look up a string_view
// without building a string. A new operation needs only an entry here, provided its operands and
// result use the forms above.
std::map<std::string, Op, std::less<>> makeOps() {
  using O = const Operands&;
  auto decBinary = [](Decimal (*f)(const Decimal&, const Decimal&)) {
    // f is captured by value, since the parameter is gone by the time the stored function runs.
    return Op{2, [f](O o) { return decimalForm(f(parseDecimal(o[0]), parseDecimal(o[1]))); }};
  };
  auto varBinary = [](Variant (*f)(const Variant&, const Variant&)) {
    return Op{2, [f](O o) { return variantForm(f(parseVariant(o[0]), parseVariant(o[1]))); }};
  };
  std::map<std::string, Op, std::less<>> ops;
  ops["VarDecFromR8"] = {1,
                         [](O o) { return decimalForm(Decimal::fromDouble(parseDouble(o[0]))); }};
  ops["VarDecFromI2"] = {
      1, [](O o) { return decimalForm(Decimal::fromInt(int16_t(parseInteger(o[0])))); }};
  ops["VarDecFromI4"] = {
      1, [](O o) { return decimalForm(Decimal::fromInt(int32_t(parseInteger(o[0])))); }};
  ops["VarR8FromDec"] = {1, [](O o) { return doubleForm(parseDecimal(o[0]).toDouble()); }};
  ops["VarDecAdd"] = decBinary([](const Decimal& a, const Decimal& b) { return a + b; });
  ops["VarDecSub"] = decBinary([](const Decimal& a, const Decimal& b) { return a - b; });
  ops["VarDecMul"] = decBinary([](const Decimal& a, const Decimal& b) { return a * b; });
  ops["VarDecDiv"] = decBinary([](const Decimal& a, const Decimal& b) { return a / b; });
  ops["VarDecCmp"] = {
      2,
      [](O o) { return comparisonForm(Decimal::compare(parseDecimal(o[0]), parseDecimal(o[1]))); }};
  ops["VarDecCmpR8"] = {
      2, [](O o) {
        return comparisonForm(Decimal::compareWithDouble(parseDecimal(o[0]), parseDouble(o[1])));
      }};
  ops["VarDecInt"] = {1, [](O o) { return decimalForm(parseDecimal(o[0]).floor()); }};
  ops["VarDecFix"] = {1, [](O o) { return decimalForm(parseDecimal(o[0]).truncate()); }};
  ops["VarCmp"] = {
      2, [](O o) { return comparisonForm(qv::compare(parseVariant(o[0]), parseVariant(o[1]))); }};
  ops["VarAdd"] = varBinary(&qv::add);
  ops["VarSub"] = varBinary(&qv::subtract);
  ops["VarMul"] = varBinary(&qv::multiply);
  ops["VarDiv"] = varBinary(&qv::divide);
  // The cast picks the Variant overload, as rawPower also takes doubles. The raw form is used so
  // that infinities and NaN come back as results to compare instead of raising the errors power
  // would.
  ops["VarPow"] =
      varBinary(static_cast<Variant (*)(const Variant&, const Variant&)>(&qv::rawPower));
  ops["VarR8Pow"] = {
      2, [](O o) { return doubleForm(qv::rawPower(parseDouble(o[0]), parseDouble(o[1]))); }};
  ops["VarBstrFromDec"] = {2, [](O o) {
                             // Called for its check alone: an unknown locale still makes the line
                             // malformed.
                             parseLocale(o[1]);  // both locales write the same text
                             return textForm(parseDecimal(o[0]).toText());
                           }};
  ops["VarBstrFromR8"] = {2, [](O o) {
                            parseLocale(o[1]);
                            return textForm(qv::doubleToText(parseDouble(o[0])));
                          }};
  ops["VarI2FromR8"] = {1, [](O o) { return std::to_string(qv::toInt16(parseDouble(o[0]))); }};
  ops["VarI4FromR8"] = {1, [](O o) { return std::to_string(qv::toInt32(parseDouble(o[0]))); }};
  // Goes through Variant so that the decimal is rounded on its exact value and not on a double
  // near it.
  ops["VarI2FromDec"] = {
      1, [](O o) { return std::to_string(qv::toInt16(Variant(parseDecimal(o[0])))); }};
  ops["VarI4FromDec"] = {
      1, [](O o) { return std::to_string(qv::toInt32(Variant(parseDecimal(o[0])))); }};
  ops["VarDecFromStr"] = {
      2, [](O o) { return decimalForm(Decimal::fromText(parseText(o[0]), parseLocale(o[1]))); }};
  ops["VarR8FromStr"] = {
      2, [](O o) { return doubleForm(qv::textToNumber(parseText(o[0]), parseLocale(o[1]))); }};
  return ops;
}

// Keeps empty fields, so "a", two tabs and "b" give three fields, and an empty line gives one. The
// views point into line, which must outlive them.
std::vector<std::string_view> splitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    auto tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// Evaluates one data line; gives what we produced and whether it matches.
std::pair<std::string, bool> checkLine(const std::map<std::string, Op, std::less<>>& ops,
                                       std::string_view line) {
  auto fields = splitTabs(line);
  auto op = ops.find(fields[0]);
  if (op == ops.end()) return {"unknown operation", false};
  // The two extra fields are the name in front and the expected result at the end. This check must
  // come before the operands are taken, because the operations index them without looking at the
  // size.
  if (fields.size() != op->second.operandCount + 2) return {"wrong number of fields", false};
  std::string got;
  try {
    Operands operands(fields.begin() + 1, fields.end() - 1);
    got = op->second.run(operands);
  } catch (const qv::RunError& e) {
    // An error raised by the numeric layer is a result like any other: a line that expects
    // ERR:OVERFLOW passes when the call overflows.
    got = errorForm(e.number());
  } catch (const BadLine& e) {
    // Fails the line whatever result it expects. BadLine derives from std::runtime_error, so its
    // handler has to stand before the one for std::exception.
    return {std::string("malformed line: ") + e.what(), false};
  } catch (const std::exception& e) {
    return {std::string("exception: ") + e.what(), false};
  }
  return {got, comparable(got) == comparable(fields.back())};
}

struct Tally {
  long passed = 0;
  long failed = 0;
};

// Limits the printed mismatches per file; later ones are still counted.
constexpr int kMismatchesShown = 8;

Tally runFile(const std::map<std::string, Op, std::less<>>& ops,
              const std::filesystem::path& file) {
  std::ifstream in(file);
  Tally tally;
  std::string line;
  // Counts comments and empty lines too, so that the number printed is the real line in the file.
  for (long number = 1; std::getline(in, line); ++number) {
    // getline removes only the newline. In files with CRLF endings the carriage return would stay
    // on the expected result and make it differ.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto [got, ok] = checkLine(ops, line);
    if (ok) {
      ++tally.passed;
      continue;
    }
    // The count goes up before the test, so mismatches one to eight are printed and the ninth is
    // not.
    if (++tally.failed <= kMismatchesShown) {
      std::cout << "  " << file.filename().string() << ":" << number << ": " << line << "\n"
                << "    we gave " << got << "\n";
    }
  }
  std::cout << file.filename().string() << ": " << tally.passed << " passed, " << tally.failed
            << " failed\n";
  return tally;
}

}  // namespace

// Exits with 0 when everything passed, 1 when a line failed or nothing passed, and 2 when no
// folder is given.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: numeric_vectors FOLDER...\n";
    return 2;
  }
  const auto ops = makeOps();
  Tally total;
  for (int i = 1; i < argc; ++i) {
    std::vector<std::filesystem::path> files;
    // Looks at the folder itself only, not at folders inside it.
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      if (entry.path().extension() == ".tsv") files.push_back(entry.path());
    }
    // Directory order is unspecified, so sorting keeps the output the same from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      Tally t = runFile(ops, file);
      total.passed += t.passed;
      total.failed += t.failed;
    }
  }
  std::cout << total.passed << " passed, " << total.failed << " failed\n";
  // At least one pass is required, so a folder without vectors cannot look like success.
  return total.failed == 0 && total.passed > 0 ? 0 : 1;
}
