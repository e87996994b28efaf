// The RTSP connection's in-memory mode (tests and fuzz targets): what it is
// given is read as the server's bytes, without a socket or a wait, and what
// is sent is dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "RTSPClient/liveMedia/RTSPConnection.h"
#include "RtspTestUtil.h"

namespace {

void CountMessage(void* clientData, char*, unsigned) { ++*static_cast<int*>(clientData); }

TEST(InMemoryConnection, ReadsTheGivenBytesThenEndsAtOnce) {
  rtsptest::TestLoop loop;
  RTSPConnection conn(loop.env());
  const std::string camera = std::string("$\x00\x00\x02xy", 6) +
                             "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 4\r\n\r\nbody"
                             "OPTIONS * RTSP/1.0\r\nCSeq: 7\r\n\r\n";
  conn.openInMemory(reinterpret_cast<const unsigned char*>(camera.data()), camera.size());
  ASSERT_TRUE(conn.isOpen());
  EXPECT_TRUE(conn.send("GET_PARAMETER", 13, True));

  std::vector<char> buf(200);
  Boolean notUsingCR = False;
  auto start = std::chrono::steady_clock::now();
  int n = conn.readHeader(buf.data(), 199, notUsingCR);
  ASSERT_GT(n, 0) << loop.env().getResultMsg();
  EXPECT_EQ(std::string(buf.data(), n), "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 4\r\n\r\n");
  EXPECT_EQ(conn.packetsDropped(), 1u);  // the "$" packet of no channel
  ASSERT_TRUE(conn.readBody(buf.data(), 4));
  EXPECT_EQ(std::string(buf.data(), 4), "body");

  int messages = 0;
  conn.startBackgroundReading(CountMessage, &messages, &notUsingCR);
  EXPECT_EQ(messages, 1);  // the camera's request
  conn.stopBackgroundReading();
  EXPECT_LT(conn.readHeader(buf.data(), 199, notUsingCR), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  conn.close();
  EXPECT_FALSE(conn.isOpen());
}

}  // namespace
