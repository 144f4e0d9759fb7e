// The Insight audit: every series of the checked table (bench/insight_table) fed as a
// run makes it, the analysis read after every step up to 200 and about 40 times a
// decade after that, each report judged against the series' limit (PARI/GP, \p 60).
// Prints the over-claims (an estimate whose shown digits are right to fewer digits
// than it claims, or any estimate where there is no limit), the wrong recognitions,
// the verdicts of the series without a limit, the median and p90 of (right digits of
// the shown estimate - claimed digits) by kind, and the digits claimed at N steps.
//
//   insight_audit [--reduced] [--without-base] [--max-steps N] [--threads T] [--only NAME]
//                 [--dump DIR]
// --without-base withholds the natural bases' start, interval and exponent from the
// analysis (as when the window could not tell them);
// --reduced runs the quick table of the test; --dump writes, for each convergent series
// and each N of the digits-at-N table, the partial sums the peers (anchors.py, anchors.gp)
// extrapolate from. The exit status is 1 when a report over-claims or a recognition is
// wrong.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "insight/analyzer.h"
#include "insight/report.h"
#include "insight_table/audit.h"
#include "insight_table/series_table.h"

namespace {

using namespace qv::insight;
using table::Entry;

const int64_t kCells[] = {100, 1000, 10000, 100000, 1000000};

std::string kindOf(const Entry& e) {
  static const char* const bases[] = {"natural", "factorial", "fibonacci", "prime"};
  const int p = e.recipe.pattern;
  const bool alternating = p == 1 || p == 2 || p == 4 || p == 5;
  return std::string(bases[int(e.recipe.base)]) + (alternating ? " alternating" : "");
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const double at = q * double(v.size() - 1);
  const size_t i = size_t(at);
  return i + 1 < v.size() ? v[i] + (at - double(i)) * (v[i + 1] - v[i]) : v[i];
}

}  // namespace

int main(int argc, char** argv) {
  bool reduced = false, withBase = true;
  int64_t maxSteps = 1000000;
  int threads = 6;
  std::string only, dump;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--reduced") {
      reduced = true;
    } else if (a == "--without-base") {
      withBase = false;
    } else if (a == "--max-steps" && i + 1 < argc) {
      maxSteps = std::atoll(argv[++i]);
    } else if (a == "--threads" && i + 1 < argc) {
      threads = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--dump" && i + 1 < argc) {
      dump = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: insight_audit [--reduced] [--without-base] [--max-steps N] [--threads "
                   "T] [--only NAME] "
                   "[--dump DIR]\n");
      return 2;
    }
  }

  std::vector<const Entry*> entries;
  for (const Entry& e : table::kTable)
    if ((only.empty() || only == e.name) && (!reduced || e.reduced > 0)) entries.push_back(&e);
  std::vector<audit::SeriesAudit> audits(entries.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (size_t i; (i = next++) < entries.size();) {
        const Entry& e = *entries[i];
        const int64_t steps = reduced ? e.reduced : std::min(e.steps, maxSteps);
        audit::DumpSink sink;
        if (!dump.empty() && e.expect == table::Expect::Limit)
          sink = [&](int64_t n, const std::vector<std::string>& sums) {
            std::ofstream out(dump + "/" + e.name + "@" + std::to_string(n) + ".txt");
            out << "# limit " << e.limit << " digits " << e.limitDigits << '\n';
            for (const std::string& s : sums) out << s << '\n';
          };
        audits[i] = audit::auditSeries(e, steps, kCells, sink, 1, withBase);
        if (!dump.empty() && e.expect == table::Expect::Limit) {
          std::ofstream claims(dump + "/" + e.name + ".claims");
          for (const audit::Cell& c : audits[i].cells)
            if (c.step != 0) claims << c.step << ' ' << c.claimed << ' ' << c.right << '\n';
        }
      }
    });
  }
  for (std::thread& t : pool) t.join();

  size_t reports = 0, estimates = 0, overClaims = 0, wrongNames = 0, wrongVerdicts = 0;
  std::map<std::string, std::vector<double>> margins;  // right - claimed, by kind
  std::vector<double> all;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = *entries[i];
    const audit::SeriesAudit& a = audits[i];
    reports += a.reports.size();
    for (const audit::Judged& j : a.reports) {
      if (j.claimed > 0) ++estimates;
      if (j.overClaim) {
        if (overClaims < 40)
          std::printf("over-claim  %-32s step %8lld claims %2d, right %5.1f: %s\n", e.name,
                      (long long)j.step, j.claimed, j.right, j.shown.c_str());
        ++overClaims;
      }
      if (j.wrongName) {
        if (wrongNames < 40)
          std::printf("wrong name  %-32s step %8lld %s\n", e.name, (long long)j.step,
                      j.recognition.c_str());
        ++wrongNames;
      }
      if (e.expect == table::Expect::Limit && j.claimed > 0 && j.right <= e.limitDigits) {
        margins[kindOf(e)].push_back(j.right - j.claimed);
        all.push_back(j.right - j.claimed);
      }
    }
    if (!a.verdictRight) {
      std::printf("verdict     %-32s at step %lld: \"%s\"\n", e.name, (long long)a.lastStep,
                  a.lastVerdict.c_str());
      ++wrongVerdicts;
    }
  }

  std::printf("\nseries %zu, reports %zu, with an estimate %zu\n", entries.size(), reports,
              estimates);
  std::printf("over-claims %zu, wrong recognitions %zu, series without the right verdict %zu\n",
              overClaims, wrongNames, wrongVerdicts);
  std::printf("\nright digits of the shown estimate - claimed digits, convergent reports:\n");
  std::printf("  %-24s %7s %7s %7s\n", "kind", "reports", "median", "p90");
  for (const auto& [kind, v] : margins)
    std::printf("  %-24s %7zu %7.1f %7.1f\n", kind.c_str(), v.size(), quantile(v, 0.5),
                quantile(v, 0.9));
  std::printf("  %-24s %7zu %7.1f %7.1f\n", "all", all.size(), quantile(all, 0.5),
              quantile(all, 0.9));

  // The figures asked of a few series: the claim at a step, or the least claim from a
  // step on.
  struct Focus {
    const char* name;
    int64_t from;
    bool least;
  };
  const Focus focus[] = {{"zeta1.01", 1000000, false},
                         {"zeta1.5", 1000000, false},
                         {"alt_harmonic", 1000, true},
                         {"zeta2_from1000", 1000, false}};
  std::printf("\n");
  for (const Focus& f : focus) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (std::strcmp(entries[i]->name, f.name) != 0) continue;
      int claim = 99;
      bool seen = false;
      for (const audit::Judged& j : audits[i].reports) {
        if (f.least ? j.step >= f.from : j.step == f.from) {
          claim = std::min(claim, j.claimed);
          seen = true;
        }
      }
      if (seen)
        std::printf("%-16s %s %lld: %d digits claimed\n", f.name,
                    f.least ? "least from step" : "at step", (long long)f.from, claim);
    }
  }

  std::printf(
      "\ndigits claimed / right at N steps (- : the run ended before N; end: its last step)\n");
  std::printf("  %-32s", "series");
  for (int64_t n : kCells) std::printf(" %11lld", (long long)n);
  std::printf(" %18s\n", "end");
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i]->expect != table::Expect::Limit) continue;
    std::printf("  %-32s", entries[i]->name);
    for (const audit::Cell& c : audits[i].cells) {
      if (c.step == 0)
        std::printf(" %11s", "-");
      else
        std::printf(" %5d/%5.1f", c.claimed, c.right);
    }
    const audit::Judged& end = audits[i].reports.back();
    std::printf(" %7lld %4d/%5.1f\n", (long long)end.step, end.claimed, end.right);
  }
  return overClaims > 0 || wrongNames > 0 ? 1 : 0;
}
