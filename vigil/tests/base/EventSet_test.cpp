// The loop's set of sockets waited on for reading or writing, and the wait
// for any of a few readable descriptors.
#include "base/EventSet_linux.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/WaitReadable_linux.h"

namespace {

struct SocketPair {
  int fd[2] = {-1, -1};
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
  ~SocketPair() {
    for (int f : fd) {
      if (f >= 0) close(f);
    }
  }
};

TEST(EventSet, HandsBackThePointerOfEachReadyEntry) {
  CQvEventSet set;
  ASSERT_TRUE(set.Open());
  SocketPair a, b;
  int tagA = 0, tagB = 0;
  void* ready[4] = {};
  ASSERT_TRUE(set.Add(a.fd[0], kQvEventReadable, &tagA));
  ASSERT_TRUE(set.Add(b.fd[0], kQvEventReadable, &tagB));
  EXPECT_FALSE(set.Add(a.fd[0], kQvEventReadable, &tagA));  // already in
  EXPECT_EQ(set.Wait(ready, 4, 0), 0);

  ASSERT_EQ(write(b.fd[1], "x", 1), 1);
  ASSERT_EQ(set.Wait(ready, 4, 1000), 1);
  EXPECT_EQ(ready[0], &tagB);

  // Waiting for room to write instead: a fresh socket has it at once.
  ASSERT_TRUE(set.Modify(a.fd[0], kQvEventWritable, &tagA));
  ASSERT_TRUE(set.Remove(b.fd[0]));
  ASSERT_EQ(set.Wait(ready, 4, 1000), 1);
  EXPECT_EQ(ready[0], &tagA);

  // Edge-triggered: what stays readable is reported once.
  ASSERT_TRUE(set.Modify(a.fd[0], kQvEventReadable | kQvEventEdge, &tagA));
  ASSERT_EQ(write(a.fd[1], "y", 1), 1);
  EXPECT_EQ(set.Wait(ready, 4, 1000), 1);
  EXPECT_EQ(set.Wait(ready, 4, 0), 0);

  EXPECT_FALSE(set.Modify(b.fd[0], kQvEventReadable, &tagB));  // not in the set
  EXPECT_FALSE(set.Remove(b.fd[0]));
}

TEST(WaitReadable, TellsWhichDescriptorHasBytes) {
  SocketPair a, b;
  const int fds[3] = {a.fd[0], -1, b.fd[0]};
  bool ready[3] = {true, true, true};
  EXPECT_EQ(QvWaitReadable(fds, ready, 3, 0), 0);
  EXPECT_FALSE(ready[0] || ready[1] || ready[2]);

  ASSERT_EQ(write(b.fd[1], "x", 1), 1);
  EXPECT_EQ(QvWaitReadable(fds, ready, 3, 1000), 1);
  EXPECT_FALSE(ready[0]);
  EXPECT_FALSE(ready[1]);  // left out
  EXPECT_TRUE(ready[2]);

  // The peer's close counts as news and reads as the end.
  close(a.fd[1]);
  a.fd[1] = -1;
  EXPECT_EQ(QvWaitReadable(fds, ready, 3, 1000), 2);
  EXPECT_TRUE(ready[0]);
}

}  // namespace
