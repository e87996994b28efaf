// The daemon's step trace: one line per start-up step, command and shut-down
// step on standard output ("trace: <text>"), printed only when the
// environment variable VIGIL_DAEMON_TRACE is "1" when the daemon starts. It
// lets a supervisor or a test see the order in which the daemon worked;
// the stand-ins of subsystems not built yet trace their calls the same way.
//
// Thread-safe: each line is one write of its own.
#pragma once

// Reads VIGIL_DAEMON_TRACE; call once at start.
void DaemonTraceInit();
// TRUE when tracing is on.
bool DaemonTraceOn();
// Prints "trace: " and the formatted text on a line of its own.
void DaemonTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
