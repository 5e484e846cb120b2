// A titration's tables made from zeroed memory, or set back between calls,
// are exactly what default initialisation gives: a new default that is not
// zero, forgotten in the zeroed path, shows here.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "titration/workspace.h"

namespace kx::titration {
namespace {

TEST(Workspace, ZeroedTablesAreDefaultTables) {
  const auto expected = std::make_unique<Workspace>();  // value-initialised: padding zeroed too
  const std::unique_ptr<Workspace, Titrator::FreeTables> fresh(NewWorkspace());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(std::memcmp(fresh.get(), expected.get(), sizeof(Workspace)), 0);

  fresh->solver.NC = 3;
  fresh->store.XE[100][7] = 1.5;
  fresh->sweep.test_threshold = 10;
  ResetWorkspace(*fresh);
  EXPECT_EQ(std::memcmp(fresh.get(), expected.get(), sizeof(Workspace)), 0);
}

}  // namespace
}  // namespace kx::titration
