/*
 * Drives the local socket functions as server and client from a single thread, each test using a
 * path under its own temporary root. A listener is opened, a wait reports what happened, and
 * accept and receive follow only after a ready result. Descriptors are closed by hand, since no
 * object owns them.
 */
#include "base/LocalSocket_linux.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/TestRoot.h"

namespace {

// Returns a connected descriptor that the caller must close, or -1 after closing its own.
int ConnectTo(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copying one byte less than the field keeps the final zero of the cleared address, so a longer
  // path is cut but still terminated.
  strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(LocalSocket, ListensOwnerOnlyAndReplacesOnlyStaleSockets) {
  vigiltest::CTestRoot root;
  std::string path = root.Path("/tmp/helper.sock");
  int sock = LocalSocketListen(path.c_str(), 1);
  ASSERT_GE(sock, 0);
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The kernel completes this connect from the backlog, so it returns before anyone accepts and
  // needs no second thread.
  int client = ConnectTo(path);
  ASSERT_GE(client, 0);
  EXPECT_EQ(LocalSocketWait(sock, -1, 1000), LOCAL_WAIT_READY);
  int conn = LocalSocketAccept(sock);
  ASSERT_GE(conn, 0);
  ASSERT_EQ(write(client, "ping", 4), 4);
  // Bytes already sent outlive the close: the first receive gets 4, the next gets 0 for end of
  // stream.
  close(client);
  char buf[16];
  EXPECT_EQ(LocalSocketRecv(conn, buf, sizeof(buf)), 4);
  EXPECT_EQ(LocalSocketRecv(conn, buf, sizeof(buf)), 0);
  LocalSocketClose(conn);
  LocalSocketClose(sock);

  // The socket file left behind is taken over by the next listener.
  sock = LocalSocketListen(path.c_str(), 1);
  EXPECT_GE(sock, 0);
  LocalSocketClose(sock);

  // A regular file at the path is not removed.
  std::string file = root.Path("/tmp/not-a-socket");
  ASSERT_TRUE(vigiltest::WriteFile(file, "data"));
  EXPECT_EQ(LocalSocketListen(file.c_str(), 1), -1);
  EXPECT_EQ(vigiltest::ReadFile(file), "data");
}

TEST(LocalSocket, LongPathIsCutForTheAddress) {
  vigiltest::CTestRoot root;
  std::string dir = root.Path("/tmp/");
  // Padding by the remainder gives 120 characters whatever the root's length, provided the folder
  // part is no longer than that.
  std::string path = dir + std::string(120 - dir.size(), 'a');
  ASSERT_EQ(path.size(), 120u);
  int sock = LocalSocketListen(path.c_str(), 1);
  ASSERT_GE(sock, 0);
  EXPECT_TRUE(vigiltest::FileExists(path.substr(0, LOCAL_SOCKET_PATH_MAX)));
  EXPECT_FALSE(vigiltest::FileExists(path));
  LocalSocketClose(sock);
}

TEST(LocalSocket, WakeUpEndsAWait) {
  vigiltest::CTestRoot root;
  std::string path = root.Path("/tmp/wake.sock");
  int sock = LocalSocketListen(path.c_str(), 1);
  ASSERT_GE(sock, 0);
  int wake = LocalWakeCreate();
  ASSERT_GE(wake, 0);
  // Nothing is connected or signalled yet, so the short wait must run out.
  EXPECT_EQ(LocalSocketWait(sock, wake, 10), LOCAL_WAIT_TIMEOUT);
  EXPECT_EQ(LocalSocketException(sock), 0);
  LocalWakeSignal(wake);
  EXPECT_EQ(LocalSocketWait(sock, wake, 10000), LOCAL_WAIT_WOKEN);
  EXPECT_EQ(LocalSocketWait(sock, wake, 10000), LOCAL_WAIT_WOKEN);  // stays signalled
  LocalWakeClose(wake);
  LocalSocketClose(sock);
}

}  // namespace
