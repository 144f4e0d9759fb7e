// The quick part of the checked table (bench/insight_table): each series the table
// marks for it, fed as a run makes it and read every few steps. No report claims a
// digit its shown estimate lacks, or any estimate where there is no limit; no
// recognised form differs from the limit; a series without a limit says so in the
// table's words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "insight_table/audit.h"
#include "insight_table/series_table.h"

namespace qv::insight {
namespace {

std::vector<const table::Entry*> quickEntries() {
  std::vector<const table::Entry*> v;
  for (const table::Entry& e : table::kTable)
    if (e.reduced > 0) v.push_back(&e);
  return v;
}

class CheckedTable : public testing::TestWithParam<const table::Entry*> {};

TEST_P(CheckedTable, NoOverClaimNoWrongNameAndTheRightVerdict) {
  const table::Entry& e = *GetParam();
  const int64_t cells[] = {e.reduced};
  const audit::SeriesAudit a = audit::auditSeries(e, e.reduced, cells, {}, 3);
  for (const audit::Judged& j : a.reports) {
    EXPECT_FALSE(j.overClaim) << "step " << j.step << ": " << j.shown << " claims " << j.claimed
                              << " digits, " << j.right << " right";
    EXPECT_FALSE(j.wrongName) << "step " << j.step << ": " << j.recognition;
  }
  EXPECT_TRUE(a.verdictRight) << "at step " << a.lastStep << ": " << a.lastVerdict;
}

INSTANTIATE_TEST_SUITE_P(Quick, CheckedTable, testing::ValuesIn(quickEntries()),
                         [](const auto& info) {
                           std::string name = info.param->name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace qv::insight
