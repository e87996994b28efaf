// Running an outside program and waiting for its exit status.
//
// The program is started directly (fork and exec), never through a shell,
// so no text can become part of a command line. Its standard input is
// "/dev/null" and its standard output goes to the caller's standard error:
// nothing it prints enters the caller's own output (a web reply).
//
// Thread-safe as far as fork allows: call it from a process's one thread or
// where no other thread holds a lock the child could need (the child only
// redirects and execs).
#pragma once

#include <string>
#include <vector>

// Runs path with args (argv[0] is path) and waits. The exit status 0-255;
// -1 when it could not be started, could not be executed (missing, not
// executable) or was ended by a signal. Flushes standard output first.
int QvRunProgram(const std::string& path, const std::vector<std::string>& args = {});

// Forks a background worker of a web command: standard output is flushed
// first; in the child, standard input, output and error go to "/dev/null"
// (a web server waits until the program's output closes) and it leads a new
// session. Returns as fork does: the child's pid, 0 in the child, -1.
int QvForkDetached();

// Sends standard error to "/dev/null" (a closed descriptor 2 could be
// handed to the next file opened, and stray messages would land there).
void QvSilenceStandardError();
