// The stream receiver on one end of a socket pair; the test plays the
// recorder's sender on the other.
#include "clientkit/net/QVSPReceiver.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ck = clientkit;
using Clock = std::chrono::steady_clock;

namespace {

struct ReceiverDelivered {
  std::mutex mutex;
  std::vector<std::string> frames;  // 1.0 frames or 2.0 payloads
  std::vector<uint16_t> types;      // 2.0 record types
  std::vector<bool> arrivedBefore;  // data-arrived flag when called
  ck::CQVSPReceiver* receiver = nullptr;
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return frames.size();
  }
};

void OnFrame(const void* frame, int length, void* user) {
  auto* d = static_cast<ReceiverDelivered*>(user);
  std::lock_guard<std::mutex> lock(d->mutex);
  d->arrivedBefore.push_back(d->receiver->IsDataArrived());
  if (length >= 0) {
    d->frames.emplace_back(static_cast<const char*>(frame), static_cast<size_t>(length));
  } else {
    const auto* rec = static_cast<const ck::SQvspPacketRecord*>(frame);
    d->frames.emplace_back(reinterpret_cast<const char*>(rec->pData), rec->nLength);
    d->types.push_back(rec->type);
  }
}

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  std::memcpy(&s[0], &v, 4);
  return s;
}

std::string Frame10(const std::string& bytes) { return Le32(static_cast<uint32_t>(bytes.size())) + bytes; }

std::string Frame20(uint16_t type, const std::string& payload, uint32_t nLength) {
  std::string rec(28, '\0');
  std::memcpy(&rec[4], &nLength, 4);
  const uint64_t ts = 1234567;
  std::memcpy(&rec[8], &ts, 8);
  std::memcpy(&rec[18], &type, 2);
  return Le32(28) + rec + payload;
}

std::string Frame20(uint16_t type, const std::string& payload) {
  return Frame20(type, payload, static_cast<uint32_t>(payload.size()));
}

// A receiver on one end of a pair; the other end is the sender's.
struct Pair {
  int sender = -1;
  ck::CQVSPReceiver receiver;
  ReceiverDelivered delivered;
  explicit Pair(bool v2) {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    sender = fds[0];
    ck::SQvspReceiverSettings s;
    s.frameWaitMs = 300;
    s.selectMs = 50;
    receiver.SetSettings(s);
    receiver.Assign(fds[1]);
    delivered.receiver = &receiver;
    receiver.SetCallBack(OnFrame, &delivered);
    if (v2) receiver.SetVersion2();
    receiver.Start();
  }
  ~Pair() {
    receiver.Disconnect();
    if (sender >= 0) close(sender);
  }
  void Send(const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
      const ssize_t n = send(sender, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }
  // The acknowledgement bytes that arrived within ms.
  std::string Acks(size_t want, int ms = 2000) {
    std::string got;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < want && Clock::now() < end) {
      pollfd p{sender, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[64];
      const ssize_t n = recv(sender, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  bool WaitFor(std::function<bool()> cond, int ms = 3000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

const std::string kAck(4, '\xFF');

}  // namespace

TEST(QvspReceiver, OneZeroFramesAreDeliveredAndEachAnsweredOnce) {
  Pair p(false);
  const std::string big(30000, 'b');
  p.Send(Frame10("first") + Frame10(big) + Frame10(""));
  ASSERT_TRUE(p.WaitFor([&] { return p.delivered.Count() == 3; }));
  EXPECT_EQ(p.Acks(12), kAck + kAck + kAck);
  EXPECT_EQ(p.Acks(1, 100), "");
  EXPECT_EQ(p.delivered.frames[0], "first");
  EXPECT_EQ(p.delivered.frames[1], big);
  EXPECT_EQ(p.receiver.FrameBufferSize(), 30000u);
  EXPECT_EQ(p.receiver.ReceivedBytes(), 30005u);
  EXPECT_TRUE(p.receiver.IsDataArrived());
  EXPECT_FALSE(p.receiver.IsBroken());
  EXPECT_EQ(p.receiver.GetReceiverType(), 2);
}

TEST(QvspReceiver, FrameLengthLimit) {
  struct Case {
    uint32_t length;
    bool broken;
  } cases[] = {{8191999, false}, {8192000, true}, {0xFFFFFFFF, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Pair p(false);
    if (c.broken) {
      p.Send(Le32(c.length) + "xyz");
    } else {
      p.Send(Frame10(std::string(c.length, 'f')));
    }
    ASSERT_TRUE(p.WaitFor([&] { return p.receiver.IsBroken() || p.delivered.Count() == 1; }, 10000));
    EXPECT_EQ(p.receiver.IsBroken(), c.broken);
    EXPECT_EQ(p.delivered.Count(), c.broken ? 0u : 1u);
    EXPECT_EQ(p.Acks(4, c.broken ? 100 : 2000), c.broken ? "" : kAck);
  }
}

TEST(QvspReceiver, TwoZeroHeaderPacketDoesNotCountAsData) {
  Pair p(true);
  p.Send(Frame20(128, "H264header"));
  ASSERT_TRUE(p.WaitFor([&] { return p.delivered.Count() == 1; }));
  EXPECT_EQ(p.Acks(4), kAck);
  EXPECT_FALSE(p.receiver.IsDataArrived());
  p.Send(Frame20(1, std::string(25000, 'i')) + Frame20(2, "p"));
  ASSERT_TRUE(p.WaitFor([&] { return p.delivered.Count() == 3; }));
  EXPECT_EQ(p.Acks(8), kAck + kAck);
  EXPECT_TRUE(p.receiver.IsDataArrived());
  std::lock_guard<std::mutex> lock(p.delivered.mutex);
  EXPECT_EQ(p.delivered.types, (std::vector<uint16_t>{128, 1, 2}));
  EXPECT_EQ(p.delivered.frames[0], "H264header");
  EXPECT_EQ(p.delivered.frames[1].size(), 25000u);
  // The flag is set before the first picture's callback.
  EXPECT_EQ(p.delivered.arrivedBefore, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(p.receiver.ReceivedBytes(), 10u + 25000u + 1u);
}

TEST(QvspReceiver, TwoZeroPayloadLengthHasTheFrameLimit) {
  Pair p(true);
  p.Send(Frame20(1, "", 8192000));
  ASSERT_TRUE(p.WaitFor([&] { return p.receiver.IsBroken(); }));
  EXPECT_EQ(p.delivered.Count(), 0u);
}

TEST(QvspReceiver, LostOnceBrokenForGood) {
  Pair p(false);
  p.Send(Frame10("one"));
  ASSERT_TRUE(p.WaitFor([&] { return p.delivered.Count() == 1; }));
  EXPECT_FALSE(p.receiver.IsConnectionLost());
  close(p.sender);
  p.sender = -1;
  ASSERT_TRUE(p.WaitFor([&] { return p.receiver.IsBroken(); }));
  EXPECT_TRUE(p.receiver.IsConnectionLost());
  EXPECT_FALSE(p.receiver.IsConnectionLost());
  EXPECT_TRUE(p.receiver.IsBroken());
  p.receiver.SetConnectionLost();
  EXPECT_TRUE(p.receiver.IsConnectionLost());
}

TEST(QvspReceiver, StalledFrameBreaksTheStream) {
  Pair p(false);
  p.Send(Le32(100) + "only part");
  ASSERT_TRUE(p.WaitFor([&] { return p.receiver.IsBroken(); }, 2000));
  EXPECT_EQ(p.delivered.Count(), 0u);
}

TEST(QvspReceiver, IdleStreamIsNotAFailure) {
  Pair p(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(p.receiver.IsBroken());
  p.Send(Frame10("late"));
  EXPECT_TRUE(p.WaitFor([&] { return p.delivered.Count() == 1; }));
}

TEST(QvspReceiver, DisconnectWakesABlockedRead) {
  ck::SQvspReceiverSettings s;  // the shipped waits: 5000 ms per read
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  ck::CQVSPReceiver r;
  r.SetSettings(s);
  r.Assign(fds[1]);
  r.Start();
  // The receiver now waits for the rest of a frame.
  ASSERT_EQ(send(fds[0], "\x10\0\0\0ab", 6, MSG_NOSIGNAL), 6);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = Clock::now();
  r.Disconnect();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(600));
  EXPECT_TRUE(r.IsBroken());
  close(fds[0]);
}
