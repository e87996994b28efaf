// The assertion log: the one diagnostic channel into which every failed
// internal check of the recorder writes a line.
//
// A line goes to the day file "/mnt/HD_a2/assert.log.YYYYMMDD" (under
// VIGIL_ROOT) as "[YYYY-MM-DD hh:mm:ss] ASSERT fail: file=F line=N\n", with an
// optional detail text before the line feed. Each line is one append-mode
// write.
//
// Bounds, so that no peer can fill the recording disk through a failing
// check: one call site writes at most one line per second (the next line it
// writes tells how many it dropped meanwhile: " (N more dropped)"; the
// environment's VIGIL_ASSERT_RATE_MS sets another window, 0 none, as the
// test suites do to count every line), and a
// day file that reaches 4 MiB moves to "<name>.1", replacing an older one.
// The file is made readable by owner and group only. Details never carry
// session numbers, passwords or keys.
//
// Thread-safe.
#pragma once

// Writes one assertion line naming file and line; detail (may be null) is
// appended after a space. The file name is cut to its part under "src/".
void QvAssertFail(const char* file, int line, const char* detail = nullptr);

// printf-style detail.
void QvAssertFailF(const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// Sets the rate limit's window in ms (0: every line is written; negative:
// back to the environment's or the default) and forgets every call site.
void QvAssertSetRateMs(int ms);

// The path of today's assertion log (already under VIGIL_ROOT).
#include <string>
std::string QvAssertLogPath();

// Writes an assertion line for the current source line.
#define QV_ASSERT_FAIL() QvAssertFail(__FILE__, __LINE__)
#define QV_ASSERT_FAILF(...) QvAssertFailF(__FILE__, __LINE__, __VA_ARGS__)

// Checks cond; when false writes an assertion line. Evaluates to cond.
#define QV_CHECK(cond) ((cond) ? true : (QvAssertFail(__FILE__, __LINE__), false))
