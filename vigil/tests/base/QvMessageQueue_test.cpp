#include "base/QvMessageQueue_linux.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/SocketHelper_linux.h"
#include "base/QvClock.h"
#include "base/utils_text.h"
#include "support/TestRoot.h"

namespace {

using Clock = std::chrono::steady_clock;

int AssertLines() {
  std::string text = vigiltest::ReadFile(QvAssertLogPath());
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A parameter block handed to the queue: the handler or the queue frees it.
void* Block(int tag) {
  BYTE* block = new BYTE[sizeof(int)];
  memcpy(block, &tag, sizeof(int));
  return block;
}

// Records what the handler saw. The first request it handles blocks until
// Release, so the test can queue requests behind it.
class CRecorder {
 public:
  struct Seen {
    int msg;
    int tag;  // from the parameter block, -1 without one
  };

  static int Handle(LITE_MSG msg, void* param, int size, CQvEvent* event, long camID, void* context) {
    CRecorder* self = static_cast<CRecorder*>(context);
    Seen seen{msg, -1};
    if (param != nullptr && size == sizeof(int)) memcpy(&seen.tag, param, sizeof(int));
    bool first;
    {
      CQvAutoLock hold(&self->m_cs);
      self->m_seen.push_back(seen);
      self->m_camIDs.insert(camID);
      first = self->m_seen.size() == 1;
    }
    if (first && self->m_blockFirst) {
      self->m_busy.Set();
      self->m_release.Wait(INFINITE);
    }
    if (event != nullptr) {
      event->Set();
    } else {
      delete[] static_cast<BYTE*>(param);
    }
    return 0;
  }

  // Starts q and makes its dispatch thread busy with one request.
  void StartBusy(CQvMessageQueue& q, long camID = 3) {
    m_blockFirst = true;
    ASSERT_TRUE(q.Create(Handle, camID, this));
    ASSERT_TRUE(q.PostMsg(LITE_MSG_CONNECT_CIF, nullptr, 0, nullptr));
    ASSERT_TRUE(m_busy.Wait(5000));
  }
  void Release() { m_release.Set(); }

  // Waits until the handler has seen a request of code msg with tag (Close
  // posts a quit, which would supersede queued connects).
  bool WaitFor(int msg, int tag = -1) {
    for (int i = 0; i < 5000; ++i) {
      {
        CQvAutoLock hold(&m_cs);
        for (const Seen& s : m_seen) {
          if (s.msg == msg && s.tag == tag) return true;
        }
      }
      SleepMs(1);
    }
    return false;
  }

  std::vector<int> Codes() {
    CQvAutoLock hold(&m_cs);
    std::vector<int> codes;
    for (const Seen& s : m_seen) codes.push_back(s.msg);
    return codes;
  }
  std::vector<Seen> SeenAll() {
    CQvAutoLock hold(&m_cs);
    return m_seen;
  }
  std::set<long> CamIDs() {
    CQvAutoLock hold(&m_cs);
    return m_camIDs;
  }

 private:
  CQvCritSec m_cs;
  std::vector<Seen> m_seen;
  std::set<long> m_camIDs;
  bool m_blockFirst = false;
  CQvEvent m_busy{FALSE};
  CQvEvent m_release{TRUE};
};

LITE_MSG Code(int c) { return static_cast<LITE_MSG>(c); }

TEST(MessageQueue, SupersedeTable) {
  vigiltest::CTestRoot root;
  // New request -> the queued requests it supersedes.
  const std::map<int, std::set<int>> supersedes = {
      {0, {2, 4, 5}}, {1, {1, 2, 4, 5}}, {2, {2, 5}},  {3, {2, 3, 5}},    {4, {2, 4, 5}},
      {5, {5}},       {128, {128}},      {129, {129}}, {144, {144, 128}}, {145, {145, 129}},
  };
  const int queuedCodes[] = {1, 2, 3, 4, 5, 128, 129, 144, 145};
  for (const auto& [newCode, dropped] : supersedes) {
    for (int queued : queuedCodes) {
      CRecorder rec;
      CQvMessageQueue q;
      rec.StartBusy(q);
      ASSERT_TRUE(q.PostMsg(Code(queued), Block(1), sizeof(int), nullptr));
      if (newCode == LITE_MSG_QUIT_MESSAGE_QUEUE) {
        ASSERT_TRUE(q.PostQuitMsg());
      } else {
        ASSERT_TRUE(q.PostMsg(Code(newCode), Block(2), sizeof(int), nullptr));
      }
      rec.Release();
      if (newCode != LITE_MSG_QUIT_MESSAGE_QUEUE) {
        ASSERT_TRUE(rec.WaitFor(newCode, 2));
      }
      ASSERT_TRUE(q.Close());

      std::vector<int> want = {LITE_MSG_CONNECT_CIF};
      if (!dropped.count(queued)) want.push_back(queued);
      if (newCode != LITE_MSG_QUIT_MESSAGE_QUEUE) want.push_back(newCode);
      EXPECT_EQ(rec.Codes(), want) << "new " << newCode << " queued " << queued;
    }
  }
  EXPECT_EQ(AssertLines(), 0);
}

TEST(MessageQueue, UnknownCodeSupersedesNothingAndIsReported) {
  vigiltest::CTestRoot root;
  CRecorder rec;
  CQvMessageQueue q;
  rec.StartBusy(q);
  ASSERT_TRUE(q.PostMsg(LITE_MSG_CONNECT_QCIF, nullptr, 0, nullptr));
  ASSERT_TRUE(q.PostMsg(LITE_MSG_GOTO_PRESET, Block(5), sizeof(int), nullptr));
  EXPECT_EQ(AssertLines(), 0);
  ASSERT_TRUE(q.PostMsg(Code(200), Block(6), sizeof(int), nullptr));
  EXPECT_EQ(AssertLines(), 2);  // one per queued request examined
  ASSERT_TRUE(q.PostMsg(Code(201), nullptr, 0, nullptr));
  EXPECT_EQ(AssertLines(), 5);
  rec.Release();
  ASSERT_TRUE(rec.WaitFor(201));
  ASSERT_TRUE(q.Close());
  EXPECT_EQ(rec.Codes(), (std::vector<int>{129, 128, 5, 200, 201}));
}

TEST(MessageQueue, BurstLeavesTheLastWord) {
  vigiltest::CTestRoot root;  // the overflow file and assertion lines stay in it
  CRecorder rec;
  CQvMessageQueue q;
  rec.StartBusy(q, 7);
  ASSERT_TRUE(q.PostMsg(LITE_MSG_CONNECT, Block(1), sizeof(int), nullptr));
  ASSERT_TRUE(q.PostMsg(LITE_MSG_CONNECT, Block(2), sizeof(int), nullptr));
  ASSERT_TRUE(q.PostMsg(LITE_MSG_CONNECT, Block(3), sizeof(int), nullptr));
  ASSERT_TRUE(q.PostMsg(LITE_MSG_CREATE, Block(4), sizeof(int), nullptr));
  ASSERT_TRUE(q.PostMsg(LITE_MSG_GOTO_PRESET, Block(5), sizeof(int), nullptr));
  ASSERT_TRUE(q.PostMsg(LITE_MSG_DISCONNECT_QCIF, nullptr, 0, nullptr));
  ASSERT_TRUE(q.PostMsg(LITE_MSG_CONNECT_CIF, nullptr, 0, nullptr));
  ASSERT_TRUE(q.PostMsg(LITE_MSG_DESTROY, nullptr, 0, nullptr));
  rec.Release();
  ASSERT_TRUE(rec.WaitFor(LITE_MSG_DESTROY));
  ASSERT_TRUE(q.Close());
  std::vector<CRecorder::Seen> seen = rec.SeenAll();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].msg, LITE_MSG_DISCONNECT_QCIF);
  EXPECT_EQ(seen[2].msg, LITE_MSG_CONNECT_CIF);
  EXPECT_EQ(seen[3].msg, LITE_MSG_DESTROY);
  EXPECT_EQ(rec.CamIDs(), std::set<long>{7});
  // The superseded blocks were released by the queue (LeakSanitizer checks).
}

TEST(MessageQueue, CompletionEventsSignalledOrLeftToThePoster) {
  vigiltest::CTestRoot root;  // the overflow file and assertion lines stay in it
  CRecorder rec;
  CQvMessageQueue q;
  rec.StartBusy(q);
  int superseded = 11;
  int kept = 12;
  CQvEvent dropped(FALSE), done(FALSE);
  ASSERT_TRUE(q.PostMsg(LITE_MSG_GOTO_PRESET, &superseded, sizeof(int), &dropped));
  ASSERT_TRUE(q.PostMsg(LITE_MSG_GOTO_PRESET, &kept, sizeof(int), &done));
  rec.Release();
  EXPECT_TRUE(done.Wait(5000));
  EXPECT_FALSE(dropped.Check());  // a superseded request is never signalled
  ASSERT_TRUE(q.Close());
  std::vector<CRecorder::Seen> seen = rec.SeenAll();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].tag, 12);
  EXPECT_EQ(superseded, 11);  // the poster's block was left alone
}

TEST(MessageQueue, FullRingMakesThePosterWaitAndWritesTheOverflowFile) {
  vigiltest::CTestRoot root;
  setenv("TZ", "UTC", 1);
  tzset();
  CQvManualClock clock;
  clock.SetWallSeconds(1709210096);  // 2024-02-29 12:34:56 UTC
  CQvClockOverride use(&clock);

  CRecorder rec;
  CQvMessageQueue q;
  rec.StartBusy(q, 3);
  // Requests of codes without a rule supersede nothing: all stay to be handled.
  for (int i = 0; i < CQvMessageQueue::kCapacity; ++i) {
    ASSERT_TRUE(q.PostMsg(Code(1000 + i), Block(i), sizeof(int), nullptr));
  }
  std::string overflow = root.Path("/tmp/20240229.nmq3.log");
  EXPECT_FALSE(vigiltest::FileExists(overflow));

  std::atomic<bool> posted{false};
  std::thread poster([&] {
    EXPECT_TRUE(q.PostMsg(LITE_MSG_CONNECT, Block(999), sizeof(int), nullptr));
    posted = true;
  });
  // Each attempt writes the file anew: between its emptying and its line a
  // reader finds it empty, so the line is waited for.
  const std::string line = "[2024-02-29 12:34:56] MESSAGE QUEUE FULL\n";
  auto lineWritten = [&] {
    Clock::time_point start = Clock::now();
    std::string text;
    while ((text = vigiltest::ReadFile(overflow)) != line && Clock::now() - start < std::chrono::seconds(10)) {
      SleepMs(5);
    }
    return text;
  };
  EXPECT_EQ(lineWritten(), line);
  SleepMs(120);  // a few more attempts: still the one line
  EXPECT_FALSE(posted);
  EXPECT_EQ(lineWritten(), line);

  rec.Release();
  poster.join();
  EXPECT_TRUE(posted);
  ASSERT_TRUE(rec.WaitFor(LITE_MSG_CONNECT, 999));
  ASSERT_TRUE(q.Close());
  std::vector<CRecorder::Seen> seen = rec.SeenAll();
  ASSERT_EQ(seen.size(), 2u + CQvMessageQueue::kCapacity);
  EXPECT_EQ(seen[1].tag, 0);
  EXPECT_EQ(seen[CQvMessageQueue::kCapacity].tag, CQvMessageQueue::kCapacity - 1);
  EXPECT_EQ(seen.back().tag, 999);
}

// A handler stuck on one request (a camera whose connect hangs) while a
// request that supersedes its predecessor comes every turn: the superseded
// slots make room, so posters never wait, and what is still to be handled
// keeps its order.
TEST(MessageQueue, SupersededSlotsNeverFillTheRing) {
  vigiltest::CTestRoot root;
  CRecorder rec;
  CQvMessageQueue q;
  rec.StartBusy(q, 4);
  ASSERT_TRUE(q.PostMsg(LITE_MSG_DISCONNECT, nullptr, 0, nullptr));
  std::atomic<bool> done{false};
  std::thread poster([&] {
    for (int i = 0; i < 10 * CQvMessageQueue::kCapacity; ++i) {
      EXPECT_TRUE(q.PostMsg(LITE_MSG_GOTO_PRESET, Block(i), sizeof(int), nullptr));
      if (i == 300) {
        EXPECT_TRUE(q.PostMsg(LITE_MSG_CONNECT_CIF, nullptr, 0, nullptr));
      }
    }
    done = true;
  });
  Clock::time_point start = Clock::now();
  while (!done && Clock::now() - start < std::chrono::seconds(10)) SleepMs(5);
  EXPECT_TRUE(done);
  rec.Release();
  poster.join();
  const int last = 10 * CQvMessageQueue::kCapacity - 1;
  ASSERT_TRUE(rec.WaitFor(LITE_MSG_GOTO_PRESET, last));
  ASSERT_TRUE(q.Close());
  std::vector<CRecorder::Seen> seen = rec.SeenAll();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].msg, LITE_MSG_DISCONNECT);
  EXPECT_EQ(seen[2].msg, LITE_MSG_CONNECT_CIF);
  EXPECT_EQ(seen[3].tag, last);
  const tm t = QvLocalNow();
  char name[64];
  snprintf(name, sizeof(name), "/tmp/%04d%02d%02d.nmq4.log", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  EXPECT_FALSE(vigiltest::FileExists(root.Path(name)));  // never found full
}

TEST(MessageQueue, QuitAndCloseAnswers) {
  vigiltest::CTestRoot root;
  CQvMessageQueue never;
  EXPECT_FALSE(never.Enabled());
  EXPECT_FALSE(never.Close());
  EXPECT_FALSE(never.PostQuitMsg());
  EXPECT_FALSE(never.PostMsg(LITE_MSG_CONNECT, nullptr, 0, nullptr));
  EXPECT_FALSE(never.Create(nullptr, 0, nullptr));
  EXPECT_EQ(AssertLines(), 0);

  CRecorder rec;
  CQvMessageQueue q;
  rec.StartBusy(q);
  EXPECT_TRUE(q.Enabled());
  EXPECT_FALSE(q.Create(CRecorder::Handle, 1, &rec));
  EXPECT_TRUE(q.PostQuitMsg());
  EXPECT_FALSE(q.PostQuitMsg());
  EXPECT_EQ(AssertLines(), 1);
  // Posted after the quit: queued, never handled, released at Close.
  EXPECT_TRUE(q.PostMsg(LITE_MSG_CONNECT, Block(1), sizeof(int), nullptr));
  EXPECT_TRUE(q.PostMsg(LITE_MSG_GOTO_PRESET, Block(2), sizeof(int), nullptr));
  rec.Release();
  EXPECT_TRUE(q.Close());
  EXPECT_FALSE(q.Enabled());
  EXPECT_FALSE(q.Close());
  EXPECT_EQ(rec.Codes(), std::vector<int>{LITE_MSG_CONNECT_CIF});

  // And the queue runs again.
  CRecorder again;
  ASSERT_TRUE(q.Create(CRecorder::Handle, 4, &again));
  CQvEvent done(FALSE);
  ASSERT_TRUE(q.PostMsg(LITE_MSG_DISCONNECT, nullptr, 0, &done));
  EXPECT_TRUE(done.Wait(5000));
  EXPECT_TRUE(q.Close());
  EXPECT_EQ(again.Codes(), std::vector<int>{LITE_MSG_DISCONNECT});
}

TEST(MessageQueue, CloseCancelsAStuckHandler) {
  vigiltest::CTestRoot root;
  CRecorder rec;
  CQvMessageQueue q;
  rec.StartBusy(q);  // never released
  ASSERT_TRUE(q.PostMsg(LITE_MSG_CREATE, Block(1), sizeof(int), nullptr));
  Clock::time_point start = Clock::now();
  EXPECT_TRUE(q.Close(40));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(40));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2000));
  EXPECT_FALSE(q.Enabled());
  EXPECT_GE(AssertLines(), 2);
}

TEST(MessageQueue, ConcurrentPostersLoseNothingAndLeakNothing) {
  vigiltest::CTestRoot root;  // the overflow file and assertion lines stay in it
  CQvMessageQueue q;
  std::atomic<int> handled{0};
  struct Ctx {
    std::atomic<int>* handled;
  } ctx{&handled};
  auto handler = [](LITE_MSG, void* param, int, CQvEvent* event, long, void* context) -> int {
    ++*static_cast<Ctx*>(context)->handled;
    if (event != nullptr) event->Set();
    else delete[] static_cast<BYTE*>(param);
    return 0;
  };
  ASSERT_TRUE(q.Create(handler, 0, &ctx));
  std::atomic<int> failed{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // Sub-stream connects of two kinds; one poster also sends a disconnect
        // now and then and waits for it (nothing else supersedes it).
        if (t == 0 && i % 50 == 49) {
          CQvEvent done(FALSE);
          if (!q.PostMsg(LITE_MSG_DISCONNECT, nullptr, 0, &done) || !done.Wait(5000)) ++failed;
        } else if (!q.PostMsg(Code(128 + (t + i) % 2), Block(i), sizeof(int), nullptr)) {
          ++failed;
        }
      }
    });
  }
  for (auto& p : posters) p.join();
  EXPECT_TRUE(q.Close());
  EXPECT_EQ(failed, 0);
  EXPECT_GE(handled, 6);  // at least every disconnect
}

// A handler whose CONNECT_CIF requests wait for one byte from a peer that
// accepts and never answers, as a stalled camera exchange does: the wait's
// receive time-out is the request's tag (ms); how long each wait lasted is
// kept in handling order.
class CStaller {
 public:
  CStaller() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(sa);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0 && listen(m_listener, 16) == 0 &&
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
      m_port = ntohs(sa.sin_port);
    }
  }
  ~CStaller() { close(m_listener); }

  static int Handle(LITE_MSG msg, void* param, int size, CQvEvent* event, long, void* context) {
    CStaller* self = static_cast<CStaller*>(context);
    if (msg == LITE_MSG_CONNECT_CIF && param != nullptr && size == sizeof(int)) {
      int waitMs = 0;
      memcpy(&waitMs, param, sizeof(int));
      CSocketHelper sock;
      sock.Open("127.0.0.1", self->m_port, 2000);
      sock.SetRecvTimeout(static_cast<DWORD>(waitMs));
      const Clock::time_point start = Clock::now();
      self->m_waiting.Set();
      try {
        char c;
        sock.Recv(&c, 1);
      } catch (int) {
      }
      const long ms =
          static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
      CQvAutoLock hold(&self->m_cs);
      self->m_lasted.push_back(sock.IsOk() ? ms : -1);
    }
    if (event != nullptr) {
      event->Set();
    } else {
      delete[] static_cast<BYTE*>(param);
    }
    return 0;
  }
  bool WaitWaiting() { return m_waiting.Wait(5000); }
  std::vector<long> Lasted() {
    CQvAutoLock hold(&m_cs);
    return m_lasted;
  }
  bool Ok() const { return m_port != 0; }

 private:
  int m_listener = -1;
  int m_port = 0;
  CQvEvent m_waiting{FALSE};
  CQvCritSec m_cs;
  std::vector<long> m_lasted;  // -1: could not connect
};

// A queued disconnect ends the socket wait of the request in progress at
// once, so a stalled exchange never holds it up; nothing else does, and once
// the disconnect is taken the next request waits as usual, also after a
// disconnect that superseded another.
TEST(MessageQueue, QueuedDisconnectEndsTheWaitInProgress) {
  vigiltest::CTestRoot root;
  struct Case {
    const char* name;
    std::vector<LITE_MSG> posted;  // while the first request waits
    bool cut;
  };
  const Case cases[] = {
      {"disconnect", {LITE_MSG_DISCONNECT}, true},
      {"two disconnects", {LITE_MSG_DISCONNECT, LITE_MSG_DISCONNECT}, true},
      {"destroy", {LITE_MSG_DESTROY}, false},
      {"connect", {LITE_MSG_CONNECT}, false},
      {"create", {LITE_MSG_CREATE}, false},
      {"goto preset", {LITE_MSG_GOTO_PRESET}, false},
      {"sub-stream disconnect", {LITE_MSG_DISCONNECT_QCIF, LITE_MSG_DISCONNECT_CIF}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStaller staller;
    ASSERT_TRUE(staller.Ok());
    CQvMessageQueue q;
    ASSERT_TRUE(q.Create(CStaller::Handle, 2, &staller));
    const int first = c.cut ? 20000 : 400;
    ASSERT_TRUE(q.PostMsg(LITE_MSG_CONNECT_CIF, Block(first), sizeof(int), nullptr));
    ASSERT_TRUE(staller.WaitWaiting());
    for (LITE_MSG m : c.posted) ASSERT_TRUE(q.PostMsg(m, nullptr, 0, nullptr));
    // Queued behind: waits its whole time.
    ASSERT_TRUE(q.PostMsg(LITE_MSG_CONNECT_CIF, Block(400), sizeof(int), nullptr));
    CQvEvent done(FALSE);
    ASSERT_TRUE(q.PostMsg(static_cast<LITE_MSG>(99), nullptr, 0, &done));
    ASSERT_TRUE(done.Wait(30000));
    const std::vector<long> lasted = staller.Lasted();
    ASSERT_EQ(2u, lasted.size());
    if (c.cut) {
      EXPECT_GE(lasted[0], 0);
      EXPECT_LT(lasted[0], 2000);
    } else {
      EXPECT_GE(lasted[0], 350);
    }
    EXPECT_GE(lasted[1], 350);
    EXPECT_TRUE(q.Close());
  }
}

}  // namespace
