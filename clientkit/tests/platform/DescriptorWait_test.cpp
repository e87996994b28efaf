// The clients' descriptor waits and the owner-only control socket.
#include "clientkit/platform/DescriptorWait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "clientkit/platform/OwnerSocket.h"
#include "support/ClientTestRoot.h"

using namespace clientkit;

namespace {

TEST(DescriptorWait, ReadableAndEndedAreToldApart) {
  int quiet[2], busy[2];
  ASSERT_EQ(pipe(quiet), 0);
  ASSERT_EQ(pipe(busy), 0);
  WaitSlot waits[3];
  waits[0].fd = quiet[0];
  waits[1].fd = -1;  // left out
  waits[2].fd = busy[0];
  EXPECT_EQ(WaitForInput(waits, 3, 0), 0);

  ASSERT_EQ(write(busy[1], "x", 1), 1);
  close(quiet[1]);  // the writer is gone: the end is news too
  EXPECT_EQ(WaitForInput(waits, 3, 1000), 2);
  EXPECT_FALSE(waits[0].readable);
  EXPECT_TRUE(waits[0].ended);
  EXPECT_FALSE(waits[1].readable || waits[1].ended);
  EXPECT_TRUE(waits[2].readable);
  EXPECT_FALSE(waits[2].ended);

  // A library's own set keeps the events it asked for.
  pollfd set[2] = {{busy[0], POLLIN, 0}, {busy[1], POLLOUT, 0}};
  EXPECT_EQ(WaitDescriptors(set, 2, 1000), 2);
  EXPECT_TRUE(set[0].revents & POLLIN);
  EXPECT_TRUE(set[1].revents & POLLOUT);
  for (int fd : {quiet[0], busy[0], busy[1]}) close(fd);
}

TEST(OwnerSocket, ListensOwnerOnlyAndTakesTheOwnersPeer) {
  clienttest::CClientTestRoot root;
  const std::string path = root.Dir() + "/host.sock";
  // Something stale at the name is replaced.
  { std::ofstream(path) << "stale"; }
  const int listenFd = ListenOwnerSocket(path);
  ASSERT_GE(listenFd, 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const int peer = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const int client = AcceptOwnerPeer(listenFd);  // the test runs as its own user
  EXPECT_GE(client, 0);
  if (client >= 0) close(client);
  close(peer);
  close(listenFd);

  EXPECT_LT(ListenOwnerSocket(root.Dir() + "/" + std::string(sizeof addr.sun_path, 'p')), 0);  // does not fit
}

}  // namespace
