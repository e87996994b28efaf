// The channel's request lines as they come in, read without waiting so
// that the main loop and a dialog's nested loop can both read. GUI thread.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace clientkit::scripthost {

constexpr size_t kMaxLine = 1024 * 1024;
// The channel's complete lines as they come; a line over 1 MiB stands as
// kLongLine (no line holds a newline).
const char* const kLongLine = "\n";

struct ChannelInput {
  int fd = -1;
  std::string buffer;
  bool skipping = false, ended = false;
  std::deque<std::string> lines;

  void Reset(int f) {
    fd = f;
    buffer.clear();
    lines.clear();
    skipping = ended = false;
  }
  // What is there now, never waiting: the modal loop and the main loop
  // both read.
  void ReadNow();
};

}  // namespace clientkit::scripthost
