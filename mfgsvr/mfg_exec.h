// Runs the board's tools (ifconfig, route, pidof, ls) as programs with an
// argument list, never through a shell, so no text from a packet can become
// a command. The program name is looked up on PATH; the child's standard
// output and error are the server's unless captured.
// Single-threaded program; the calls block until the tool has ended.
#pragma once

#include <string>
#include <vector>

// Runs argv and returns its exit status, or -1 when it could not start or
// did not exit normally. output, when given, receives the tool's standard
// output instead of the log; muteErrors sends its standard error to
// /dev/null.
int MfgRunProgram(const std::vector<std::string>& argv, std::string* output = nullptr, bool muteErrors = false);

// Starts argv in the background, detached from the server (it does not stay
// the server's child). False when it could not be started.
bool MfgStartInBackground(const std::vector<std::string>& argv);

// Kills (SIGKILL) every process that pidof finds for name; the server itself
// and process 1 are never signalled.
void MfgKillAllNamed(const char* name);
