/*
 * Cuts the bytes of a descriptor into request lines: each call reads at most one chunk, joins it
 * to the remainder kept in buffer and queues the lines now complete.
 */
#include "clientkit/script/ScriptHostInput.h"

#include <unistd.h>

#include <cerrno>

#include "clientkit/platform/DescriptorWait.h"

namespace clientkit::scripthost {

void ChannelInput::ReadNow() {
  if (fd < 0 || ended) return;
  WaitSlot slot;
  slot.fd = fd;
  if (WaitForInput(&slot, 1, 0) <= 0) return;
  char chunk[65536];
  const ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    ended = true;
    return;
  }
  buffer.append(chunk, static_cast<size_t>(n));
  size_t start = 0;
  for (;;) {
    const size_t nl = buffer.find('\n', start);
    if (nl == std::string::npos) break;
    if (skipping) {
      skipping = false;
    } else if (nl - start > kMaxLine) {
      lines.push_back(kLongLine);
    } else {
      lines.push_back(buffer.substr(start, nl - start));
    }
    start = nl + 1;
  }
  buffer.erase(0, start);
  // An unfinished line past the limit gets its marker once; skipping then drops its bytes up to
  // the next newline.
  if (buffer.size() > kMaxLine && !skipping) {
    lines.push_back(kLongLine);
    skipping = true;
  }
  if (skipping) buffer.clear();
}

}  // namespace clientkit::scripthost
