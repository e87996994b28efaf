// The assertion log: the one diagnostic channel into which every failed
// internal check of the recorder writes a line.
//
// A line goes to the day file "/mnt/HD_a2/assert.log.YYYYMMDD" (under
// VIGIL_ROOT) as "[YYYY-MM-DD hh:mm:ss] ASSERT fail: file=F line=N\n", with an
// optional detail text before the line feed. Each line is one append-mode
// write, so concurrent writers need no lock.
//
// Thread-safe.
#pragma once

// Writes one assertion line naming file and line; detail (may be null) is
// appended after a space. The file name is cut to its part under "src/".
void QvAssertFail(const char* file, int line, const char* detail = nullptr);

// printf-style detail.
void QvAssertFailF(const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// The path of today's assertion log (already under VIGIL_ROOT).
#include <string>
std::string QvAssertLogPath();

// Writes an assertion line for the current source line.
#define QV_ASSERT_FAIL() QvAssertFail(__FILE__, __LINE__)
#define QV_ASSERT_FAILF(...) QvAssertFailF(__FILE__, __LINE__, __VA_ARGS__)

// Checks cond; when false writes an assertion line. Evaluates to cond.
#define QV_CHECK(cond) ((cond) ? true : (QvAssertFail(__FILE__, __LINE__), false))
