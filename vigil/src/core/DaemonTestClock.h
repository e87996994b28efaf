// A test-only seam: in test builds (VIGIL_TEST_HOOKS) the daemon's wall clock
// runs VIGIL_TEST_CLOCK_OFFSET_S seconds (a signed decimal number) off the
// system's, so a test can start it just before midnight. Other builds ignore
// the variable.
#pragma once

// Installs the offset clock when the build and the environment ask for it;
// call once at start, before any thread. Returns the offset in force.
long long DaemonInstallTestClock();
