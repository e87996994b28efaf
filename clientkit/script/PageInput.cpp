#include "clientkit/script/PageInput.h"

#include <unistd.h>

namespace clientkit {

void EndPageInput() {
  // A pipe with no writer in its place: the next read is the end.
  int fds[2];
  if (::pipe(fds) != 0) return;
  ::close(fds[1]);
  ::dup2(fds[0], STDIN_FILENO);
  ::close(fds[0]);
}

}  // namespace clientkit
