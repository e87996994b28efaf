/*
 * Result messages are built by replacing one string and then appending to it, diagnostics go
 * straight to stderr, and the stream's label is read and written under its own lock. The scheduler
 * half supplies the clocks and builds rescheduling from the cancel and schedule calls its
 * subclasses implement.
 */
#include "RTSPClient/UsageEnvironment/UsageEnvironment.h"

#include <atomic>
#include <cstdio>

#include "base/QvClock.h"
#include "base/UdpSocket_linux.h"

namespace {
std::atomic<bool> g_chatter{true};
}  // namespace

void SetRtspChatter(bool on) { g_chatter.store(on); }

bool RtspChatter() { return g_chatter.load(); }

UsageEnvironment::UsageEnvironment(TaskScheduler& scheduler)
    : liveMediaPriv(nullptr), groupsockPriv(nullptr), fScheduler(scheduler), userData(nullptr), userDataLen(0) {}

UsageEnvironment::~UsageEnvironment() {}

Boolean UsageEnvironment::reclaim() {
  // Either table still being set means streaming objects or sockets refer to this environment.
  // After True the object is gone, so the caller must not touch it again.
  if (liveMediaPriv != nullptr || groupsockPriv != nullptr) return False;
  delete this;
  return True;
}

void UsageEnvironment::setResultMsg(MsgString msg) { fResultMsg = msg ? msg : ""; }

// The first message replaces the old text, so msg2 must not point into getResultMsg(): that text
// is overwritten before msg2 is read.
void UsageEnvironment::setResultMsg(MsgString msg1, MsgString msg2) {
  setResultMsg(msg1);
  appendToResultMsg(msg2);
}

void UsageEnvironment::setResultMsg(MsgString msg1, MsgString msg2, MsgString msg3) {
  setResultMsg(msg1, msg2);
  appendToResultMsg(msg3);
}

void UsageEnvironment::setResultErrMsg(MsgString msg, int err) {
  setResultMsg(msg);
  appendToResultMsg(NetErrorText(err != 0 ? err : NetLastError()));
}

void UsageEnvironment::appendToResultMsg(MsgString msg) {
  if (msg) fResultMsg += msg;
}

UsageEnvironment& UsageEnvironment::operator<<(char const* str) {
  fputs(str ? str : "(NULL)", stderr);
  return *this;
}

UsageEnvironment& UsageEnvironment::operator<<(int i) {
  fprintf(stderr, "%d", i);
  return *this;
}

UsageEnvironment& UsageEnvironment::operator<<(unsigned u) {
  fprintf(stderr, "%u", u);
  return *this;
}

UsageEnvironment& UsageEnvironment::operator<<(double d) {
  fprintf(stderr, "%f", d);
  return *this;
}

void UsageEnvironment::setUserData(const void* ud, int udLen) {
  CQvAutoLock lock(&fLabelLock);
  userData = ud;
  userDataLen = udLen;
}

const void* UsageEnvironment::getUserData() const {
  CQvAutoLock lock(&fLabelLock);
  return userData;
}

int UsageEnvironment::getUserDataLen() const {
  CQvAutoLock lock(&fLabelLock);
  return userDataLen;
}

// Pointer and length are read under one lock, so they belong together even if another thread
// relabels the stream. Separate getUserData and getUserDataLen calls don't give that.
std::string UsageEnvironment::userDataText() const {
  CQvAutoLock lock(&fLabelLock);
  if (userData == nullptr) return "???";
  const char* text = static_cast<const char*>(userData);
  std::string out;
  // The label need not be terminated: its length bounds it.
  for (int i = 0; userDataLen <= 0 ? text[i] != '\0' : i < userDataLen; ++i) {
    // A terminator inside the length ends the label early: "cam1" with length 8 gives four
    // characters.
    if (text[i] == '\0') break;
    out += text[i];
  }
  return out;
}

TaskScheduler::~TaskScheduler() {}

void TaskScheduler::rescheduleDelayedTask(TaskToken& task, int64_t microseconds, TaskFunc* proc, void* clientData) {
  // Cancelling comes first because the new token overwrites the old one, which could then no
  // longer be cancelled.
  unscheduleDelayedTask(task);
  task = scheduleDelayedTask(microseconds, proc, clientData);
}

int64_t TaskScheduler::nowMicroseconds() { return static_cast<int64_t>(QvClock().MonotonicMs()) * 1000; }

TimeVal TaskScheduler::wallTime() {
  int64_t ns = QvClock().WallNs();
  TimeVal t;
  t.tv_sec = ns / 1000000000LL;
  // For example, 1500250000 ns gives 1 s and 500250 us.
  t.tv_usec = (ns % 1000000000LL) / 1000;
  return t;
}
