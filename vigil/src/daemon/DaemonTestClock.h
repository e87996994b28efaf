// A test-only seam: in test builds (VIGIL_TEST_HOOKS) the daemon's wall clock
// runs VIGIL_TEST_CLOCK_OFFSET_S seconds (a signed decimal number) off the
// system's, so a test can start it just before midnight. Other builds ignore
// the variable.
#pragma once

// Test builds also shorten the camera supervision's time-outs: divided by
// VIGIL_TEST_SUPERVISION_DIVISOR (a positive decimal number), so a test sees
// a lost camera reconnected in seconds rather than a minute.

// Installs the offset clock when the build and the environment ask for it;
// call once at start, before any thread. Returns the offset in force.
long long DaemonInstallTestClock();

// Installs the supervision divisor when the build and the environment ask
// for it; call once at start, before any camera. Returns the divisor in force.
long DaemonInstallTestSupervision();
