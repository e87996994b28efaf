// UsageEnvironment: what every streaming object of one stream shares: its
// task scheduler, the result message of the last failed operation, the
// diagnostic output and a label for diagnostics.
//
// TaskScheduler: the single-threaded event loop of one stream: delayed
// tasks, socket read handlers and a watch variable that ends the loop.
//
// Threads: an environment and its scheduler belong to the one thread that
// runs the loop. Only setUserData and TaskScheduler::postTask may be called
// from other threads.
#pragma once

#include <cstdint>
#include <string>

#include "RTSPClient/UsageEnvironment/Boolean.h"
#include "base/wxutil_linux.h"

// A time of day or a duration, seconds and microseconds.
struct TimeVal {
  int64_t tv_sec;
  int64_t tv_usec;
};

class TaskScheduler;

// The library's informational lines (receivers made, requests sent, replies
// read, buffer sizes) go to standard error while this is on, as by default;
// a program whose terminal is for its users turns it off. Failures (a send
// that failed, a frame cut to fit) print either way. Thread-safe.
void SetRtspChatter(bool on);
bool RtspChatter();

class UsageEnvironment {
 public:
  typedef char const* MsgString;

  // Frees the environment once no streaming object or socket table refers to
  // it any more; otherwise does nothing. Returns True when it was freed.
  Boolean reclaim();

  TaskScheduler& taskScheduler() const { return fScheduler; }

  // The result message: why the last operation that failed failed.
  MsgString getResultMsg() const { return fResultMsg.c_str(); }
  void setResultMsg(MsgString msg);
  void setResultMsg(MsgString msg1, MsgString msg2);
  void setResultMsg(MsgString msg1, MsgString msg2, MsgString msg3);
  // msg followed by the text of the error number (NetLastError() when 0).
  void setResultErrMsg(MsgString msg, int err = 0);
  void appendToResultMsg(MsgString msg);

  // Diagnostic output (standard error by default).
  virtual UsageEnvironment& operator<<(char const* str);
  virtual UsageEnvironment& operator<<(int i);
  virtual UsageEnvironment& operator<<(unsigned u);
  virtual UsageEnvironment& operator<<(double d);

  // A label of the stream for diagnostics; neither owned nor copied, it must
  // stay valid while the environment exists. Thread-safe.
  void setUserData(const void* ud, int udLen);
  const void* getUserData() const;
  int getUserDataLen() const;
  // The label as text ("???" when none), copied under the label's lock.
  std::string userDataText() const;

  // Tables of the streaming layers (media names, sockets); null when empty.
  void* liveMediaPriv;
  void* groupsockPriv;

 protected:
  explicit UsageEnvironment(TaskScheduler& scheduler);
  virtual ~UsageEnvironment();

 private:
  TaskScheduler& fScheduler;
  std::string fResultMsg;
  mutable CQvCritSec fLabelLock;
  // guarded by fLabelLock
  const void* userData GUARDED_BY(fLabelLock);
  int userDataLen GUARDED_BY(fLabelLock);
};

typedef void TaskFunc(void* clientData);
typedef void* TaskToken;
typedef void BackgroundHandlerProc(void* clientData, int mask);

class TaskScheduler {
 public:
  virtual ~TaskScheduler();

  // Runs proc(clientData) once, microseconds from now (0: at the next step).
  virtual TaskToken scheduleDelayedTask(int64_t microseconds, TaskFunc* proc, void* clientData) = 0;
  // Cancels a pending task (a null or already run token is ignored) and
  // clears the token.
  virtual void unscheduleDelayedTask(TaskToken& prevTask) = 0;
  void rescheduleDelayedTask(TaskToken& task, int64_t microseconds, TaskFunc* proc, void* clientData);

  enum { SOCKET_READABLE = 1 << 1, SOCKET_WAIT_IN_RECEIVE = 1 << 4 };
  // handler null: the socket is no longer watched.
  // With SOCKET_WAIT_IN_RECEIVE added to SOCKET_READABLE, the handler of a
  // socket that is the loop's only one may be called without a readiness
  // wait, SOCKET_WAIT_IN_RECEIVE then in its mask: it waits inside its own
  // receive instead, bracketed by beginReceiveWait and endReceiveWait, for
  // at most kReceiveWaitMs (the socket's receive time-out), so a wake-up
  // costs that one system call. The loop calls it so only while no task is
  // due sooner and data kept coming; postTask ends the wait early.
  virtual void setBackgroundHandling(int socketNum, int conditionSet, BackgroundHandlerProc* handler,
                                     void* clientData) = 0;
  void turnOnBackgroundReadHandling(int socketNum, BackgroundHandlerProc* handler, void* clientData) {
    setBackgroundHandling(socketNum, SOCKET_READABLE, handler, clientData);
  }
  void turnOffBackgroundReadHandling(int socketNum) { setBackgroundHandling(socketNum, 0, nullptr, nullptr); }

  // Runs the loop until *watchVariable is non-zero (never when null). The
  // variable is read atomically, so another thread may set it.
  virtual void doEventLoop(char* watchVariable = nullptr) = 0;

  // Thread-safe: runs proc(clientData) on the loop's thread at its next step.
  // A loop waiting inside a receive is woken with the wake signal sent to
  // its thread, so the caller must know that thread is still running.
  virtual void postTask(TaskFunc* proc, void* clientData) = 0;

  // The bound of a wait inside a receive.
  static constexpr int kReceiveWaitMs = 100;
  // For a handler called with SOCKET_WAIT_IN_RECEIVE, around its receive:
  // False when it must not wait (posted work is pending; receive without
  // waiting then, and do not call endReceiveWait). timedOut: the receive
  // waited its whole time-out for nothing, so the loop goes back to
  // readiness waits until data comes again.
  virtual Boolean beginReceiveWait() { return False; }
  virtual void endReceiveWait(Boolean /*timedOut*/) {}

  // The loop's clock: microseconds on the monotonic clock, and the wall time.
  static int64_t nowMicroseconds();
  static TimeVal wallTime();

 protected:
  TaskScheduler() = default;
};
