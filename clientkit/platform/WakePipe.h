// CWakePipe: a pipe that any thread signals and one thread waits on through
// its event loop (a socket notifier on ReadFd). Signals coalesce: one read
// drains them all.
#pragma once

namespace clientkit {

class CWakePipe {
 public:
  CWakePipe();
  ~CWakePipe();
  CWakePipe(const CWakePipe&) = delete;
  CWakePipe& operator=(const CWakePipe&) = delete;

  // -1 when the pipe could not be made.
  int ReadFd() const { return m_fd[0]; }
  // Any thread; never blocks.
  void Signal();
  // The waiting thread, before it looks at what it was woken for.
  void Drain();

 private:
  int m_fd[2] = {-1, -1};
};

}  // namespace clientkit
