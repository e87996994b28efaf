#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "RtspTestUtil.h"
#include "RTSPClient/groupsock/GroupsockHelper.h"
#include "base/QvClock.h"
#include "base/UdpSocket_linux.h"

using rtsptest::TestLoop;

namespace {

struct Recorder {
  std::vector<std::string> order;
};

struct Named {
  Recorder* rec;
  std::string name;
};

void Note(void* data) {
  Named* n = static_cast<Named*>(data);
  n->rec->order.push_back(n->name);
}

TEST(EventLoop, TasksRunInDueOrderAndCancelledOnesNever) {
  CQvManualClock clock;
  CQvClockOverride over(&clock);
  TestLoop loop;
  Recorder rec;
  Named a{&rec, "a"}, b{&rec, "b"}, c{&rec, "c"}, d{&rec, "d"};
  loop.sched().scheduleDelayedTask(300000, Note, &c);
  loop.sched().scheduleDelayedTask(100000, Note, &a);
  TaskToken cancelled = loop.sched().scheduleDelayedTask(200000, Note, &b);
  loop.sched().scheduleDelayedTask(100000, Note, &d);  // same time as a: after it
  loop.sched().unscheduleDelayedTask(cancelled);
  EXPECT_EQ(cancelled, nullptr);
  loop.sched().SingleStep(0);
  EXPECT_TRUE(rec.order.empty());  // nothing is due on the manual clock yet
  clock.Advance(150);
  loop.sched().SingleStep(0);
  EXPECT_EQ(rec.order, (std::vector<std::string>{"a", "d"}));
  clock.Advance(1000);
  loop.sched().SingleStep(0);
  EXPECT_EQ(rec.order, (std::vector<std::string>{"a", "d", "c"}));
  EXPECT_EQ(loop.sched().pendingTaskCount(), 0u);
  TaskToken none = nullptr;
  loop.sched().unscheduleDelayedTask(none);  // a null token is ignored
}

// A task that re-arms itself at once waits for the next step.
void Rearm(void* data) {
  auto* p = static_cast<std::pair<TaskScheduler*, int>*>(data);
  ++p->second;
  p->first->scheduleDelayedTask(0, Rearm, data);
}

TEST(EventLoop, SelfRearmingTaskDoesNotStarveTheStep) {
  TestLoop loop;
  std::pair<TaskScheduler*, int> state{&loop.sched(), 0};
  loop.sched().scheduleDelayedTask(0, Rearm, &state);
  loop.sched().SingleStep(0);
  EXPECT_EQ(state.second, 1);
  loop.sched().SingleStep(0);
  EXPECT_EQ(state.second, 2);
}

TEST(EventLoop, WatchVariableSetByAnotherThreadEndsTheLoop) {
  TestLoop loop;
  char watch = 0;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    __atomic_store_n(&watch, static_cast<char>(255), __ATOMIC_RELEASE);
  });
  uint64_t start = QvClock().MonotonicMs();
  loop.sched().doEventLoop(&watch);  // no task, no socket: the loop wakes each second
  stopper.join();
  EXPECT_LT(QvClock().MonotonicMs() - start, 2500u);  // the loop looks at least once a second
}

struct Posted {
  std::atomic<int> runs{0};
  char* watch = nullptr;
};

void PostedTask(void* data) {
  Posted* p = static_cast<Posted*>(data);
  ++p->runs;
  *p->watch = 1;
}

TEST(EventLoop, PostedTaskWakesTheLoopAtOnce) {
  TestLoop loop;
  char watch = 0;
  Posted posted;
  posted.watch = &watch;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loop.sched().postTask(PostedTask, &posted);
  });
  uint64_t start = QvClock().MonotonicMs();
  loop.sched().doEventLoop(&watch);
  poster.join();
  EXPECT_EQ(posted.runs.load(), 1);
  EXPECT_LT(QvClock().MonotonicMs() - start, 500u);
}

struct ReadState {
  UsageEnvironment* env;
  int sock;
  std::vector<std::string> got;
};

void OnReadable(void* data, int) {
  ReadState* s = static_cast<ReadState*>(data);
  unsigned char buf[100];
  SockAddrIn from{0, 0};
  int n = readSocket(*s->env, s->sock, buf, sizeof(buf), from);
  if (n > 0) s->got.emplace_back(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
}

TEST(EventLoop, ReadHandlerRunsForItsSocketUntilTurnedOff) {
  TestLoop loop;
  int sock = setupDatagramSocket(loop.env(), Port(0));
  ASSERT_GE(sock, 0);
  Port port;
  ASSERT_TRUE(getSourcePort(loop.env(), sock, port));
  ReadState state{&loop.env(), sock, {}};
  loop.sched().turnOnBackgroundReadHandling(sock, OnReadable, &state);
  rtsptest::UdpPeer peer;
  ASSERT_TRUE(peer.Send(port.num(), {'h', 'i'}));
  EXPECT_TRUE(loop.RunUntil([&] { return state.got.size() == 1; }));
  EXPECT_EQ(state.got[0], "hi");
  loop.sched().turnOffBackgroundReadHandling(sock);
  ASSERT_TRUE(peer.Send(port.num(), {'x'}));
  loop.RunFor(50);
  EXPECT_EQ(state.got.size(), 1u);
  NetClose(sock);
}

// The loop's one socket read waiting inside its receive, as the RTSP
// connection's is while a stream plays.
struct ReceiveWaiter {
  TaskScheduler* sched;
  int sock;
  std::atomic<int> bytes{0};
  std::atomic<int> waits{0};
  static void OnReadable(void* data, int mask) {
    ReceiveWaiter* w = static_cast<ReceiveWaiter*>(data);
    unsigned char buf[64];
    int n;
    if ((mask & TaskScheduler::SOCKET_WAIT_IN_RECEIVE) != 0 && w->sched->beginReceiveWait()) {
      ++w->waits;
      n = NetRecvFrom(w->sock, buf, sizeof buf, nullptr, nullptr);
      w->sched->endReceiveWait(n < 0 && NetLastError() == kNetErrAgain ? True : False);
    } else {
      n = NetRecvNow(w->sock, buf, sizeof buf, nullptr, nullptr);
    }
    if (n > 0) w->bytes += n;
  }
};

struct Timed {
  std::atomic<uint64_t> ranAt{0};
};

void NoteTime(void* data) { static_cast<Timed*>(data)->ranAt = QvClock().MonotonicMs(); }

// A task posted while the loop waits inside a receive runs at once, not when
// the receive's time-out ends the wait; again and again, so a wake that
// comes just before the receive begins is caught as well.
TEST(EventLoop, PostedTaskEndsAWaitInsideTheReceive) {
  TestLoop loop;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_TRUE(NetSetReceiveWait(pair[0], TaskScheduler::kReceiveWaitMs));
  ReceiveWaiter waiter;
  waiter.sched = &loop.sched();
  waiter.sock = pair[0];
  loop.sched().setBackgroundHandling(pair[0], TaskScheduler::SOCKET_READABLE | TaskScheduler::SOCKET_WAIT_IN_RECEIVE,
                                     ReceiveWaiter::OnReadable, &waiter);
  char watch = 0;
  std::thread looper([&] { loop.sched().doEventLoop(&watch); });
  const int kRounds = 30;
  uint64_t slowest = 0;
  int sent = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Data keeps the loop waiting in its receive rather than for readiness.
    ASSERT_EQ(send(pair[1], "x", 1, 0), 1);
    ++sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + round % 7));
    Timed timed;
    uint64_t postedAt = QvClock().MonotonicMs();
    loop.sched().postTask(NoteTime, &timed);
    while (timed.ranAt.load() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    slowest = std::max(slowest, timed.ranAt.load() - postedAt);
  }
  loop.sched().postTask([](void* w) { *static_cast<char*>(w) = 1; }, &watch);
  looper.join();
  EXPECT_EQ(waiter.bytes.load(), sent);
  EXPECT_GT(waiter.waits.load(), kRounds / 2);
  EXPECT_LT(slowest, static_cast<uint64_t>(TaskScheduler::kReceiveWaitMs) / 2);
  loop.sched().turnOffBackgroundReadHandling(pair[0]);
  NetClose(pair[0]);
  NetClose(pair[1]);
}

}  // namespace
