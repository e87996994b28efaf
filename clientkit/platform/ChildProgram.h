// Starting another program of the desktop without a shell and without
// waiting for it: its arguments go to execvp one by one, and it belongs to
// no process of ours once started (no zombie is left behind).
#pragma once

#include <string>
#include <vector>

namespace clientkit {

// Starts program with args (argv[1..]). input >= 0 becomes its standard
// input, else it keeps ours; output >= 0 becomes its standard output, else
// it goes to /dev/null when quietOutput and is ours otherwise. True once the
// program runs (its exec succeeded).
bool StartProgram(const std::string& program, const std::vector<std::string>& args, int input = -1,
                  bool quietOutput = false, int output = -1);

// Starts program as above with a pipe on its standard input; the pipe's
// write end (close-on-exec) comes back, or -1 when it did not start.
// Closing it ends the program's input.
int StartProgramWithInput(const std::string& program, const std::vector<std::string>& args);
// The same with a second pipe on its standard output, whose read end
// (close-on-exec) comes back in output.
int StartProgramWithInput(const std::string& program, const std::vector<std::string>& args, int& output);

}  // namespace clientkit
