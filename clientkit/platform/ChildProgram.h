// Starting another program of the desktop without a shell and without
// waiting for it: its arguments go to execvp one by one, and it belongs to
// no process of ours once started (no zombie is left behind).
#pragma once

#include <string>
#include <vector>

namespace clientkit {

// Starts program with args (argv[1..]). input >= 0 becomes its standard
// input, else it keeps ours; its standard output goes to /dev/null when
// quietOutput. True once the program runs (its exec succeeded).
bool StartProgram(const std::string& program, const std::vector<std::string>& args, int input = -1,
                  bool quietOutput = false);

// Starts program as above with a pipe on its standard input; the pipe's
// write end (close-on-exec) comes back, or -1 when it did not start.
// Closing it ends the program's input.
int StartProgramWithInput(const std::string& program, const std::vector<std::string>& args);

}  // namespace clientkit
