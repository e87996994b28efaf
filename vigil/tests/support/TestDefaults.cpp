// Linked into every test program of the recorder, so a program behaves the
// same whether ctest runs it or a developer does.
#include <cstdlib>

namespace {

// Tests count the assertion lines their cases cause, several from one call
// site within a second: the log's rate limit is off for them (its own tests
// turn it on), unless the environment already says otherwise.
struct AssertRateOff {
  AssertRateOff() { setenv("VIGIL_ASSERT_RATE_MS", "0", 0); }
} g_assertRateOff;

}  // namespace
