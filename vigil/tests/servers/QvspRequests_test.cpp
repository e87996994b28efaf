// The QVSP request framework seen from a viewer: raw requests and the exact
// bytes the server answers before it closes the connection.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "servers/LiveServerFixture.h"

namespace livetest {
namespace {

class QvspRequestsTest : public LiveServerTest {
 protected:
  // Sends the bytes and collects everything until the server closes; sets
  // *closed when it closed within ms.
  std::string Exchange(const std::string& request, int ms, bool* closed) {
    CQvspClient c(m_port);
    EXPECT_TRUE(c.Connected());
    c.Send(request);
    std::string got;
    *closed = c.WaitClosed(ms, &got);
    return got;
  }
};

std::string Line(const std::string& method, const std::string& uri, const std::string& version) {
  return method + " " + uri + " " + version + "\r\n";
}

TEST_F(QvspRequestsTest, RepliesToRawRequests) {
  const std::string uri = "qvsp://127.0.0.1/live#0";
  const std::string cseq = "CSeq: 5\r\n\r\n";
  const std::string err1 = "QVSP/1.0 500\r\nCSeq: 5\r\n\r\n";
  const std::string err2 = "QVSP/2.0 500\r\nCSeq: 5\r\n\r\n";
  const std::string version500 = "QVSP/1.0 500\r\nCSeq: 0\r\n\r\n";
  struct Case {
    const char* name;
    std::string request;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"RTSP/1.0 gets QVSP/1.0 and CSeq 0 even with a CSeq", Line("DESCRIBE", uri, "RTSP/1.0") + "CSeq: 7\r\n\r\n",
       version500},
      {"fewer than three words", "DESCRIBE " + uri + "\r\n" + cseq, version500},
      {"version word over 9 characters", Line("DESCRIBE", uri, "QVSP/1.0.0") + cseq, version500},
      {"SEEK under 2.0", Line("SEEK", uri, "QVSP/2.0") + cseq, err2},
      {"PAUSE under 2.0", Line("PAUSE", uri, "QVSP/2.0") + cseq, err2},
      {"SEEK under 1.0 reaches the stream handler", Line("SEEK", uri, "QVSP/1.0") + cseq,
       "QVSP/1.0 500 Internal Server Error\r\nCSeq: 5\r\n\r\n"},
      {"PAUSE under 1.0 reaches the stream handler", Line("PAUSE", uri, "QVSP/1.0") + cseq,
       "QVSP/1.0 500 Internal Server Error\r\nCSeq: 5\r\n\r\n"},
      {"USERLOGOUT under 2.0", Line("USERLOGOUT", uri, "QVSP/2.0") + cseq, err2},
      {"QUERYSERVER under 2.0", Line("QUERYSERVER", uri, "QVSP/2.0") + cseq, err2},
      {"EMAPGETFILE under 2.0", Line("EMAPGETFILE", uri, "QVSP/2.0") + cseq, err2},
      {"GETPROFILES under 1.0", Line("GETPROFILES", uri, "QVSP/1.0") + cseq, err1},
      {"PTZGETPTZINFO under 1.0", Line("PTZGETPTZINFO", uri, "QVSP/1.0") + cseq, err1},
      {"ENABLEAUDIOVIDEO", Line("ENABLEAUDIOVIDEO", uri, "QVSP/2.0") + cseq, err2},
      {"SETMRECORD", Line("SETMRECORD", uri, "QVSP/1.0") + cseq, err1},
      {"QUERYPOSSETTING", Line("QUERYPOSSETTING", uri, "QVSP/1.0") + cseq, err1},
      {"SETPOSSETTING", Line("SETPOSSETTING", uri, "QVSP/2.0") + cseq, err2},
      {"method words are case-sensitive", Line("describe", uri, "QVSP/1.0") + cseq, err1},
      {"method of 63 characters: unknown", Line(std::string(63, 'M'), uri, "QVSP/1.0") + cseq, err1},
      {"method over 63 characters", Line(std::string(64, 'M'), uri, "QVSP/1.0") + cseq, err1},
      {"URI over 259 characters", Line("DESCRIBE", "/" + std::string(259, 'u'), "QVSP/2.0") + cseq, err2},
      {"URI of 259 characters that is no stream: empty body",
       Line("DESCRIBE", "/" + std::string(258, 'u'), "QVSP/2.0") + cseq,
       "QVSP/2.0 200 OK\r\nCSeq: 5\r\nContent-Type: application/h264\r\nContent-Length: 0\r\n\r\n"},
      {"PLAY without a session", Line("PLAY", uri, "QVSP/2.0") + cseq, "QVSP/2.0 404\r\nCSeq: 5\r\n\r\n"},
      {"TEARDOWN of an unknown session", Line("TEARDOWN", uri, "QVSP/1.0") + "Session: 77\r\n" + cseq,
       "QVSP/1.0 404\r\nCSeq: 5\r\n\r\n"},
      {"no CSeq counts as 0", Line("PLAY", uri, "QVSP/1.0") + "X: 1\r\n\r\n", "QVSP/1.0 404\r\nCSeq: 0\r\n\r\n"},
  };
  // Each connection closes on the accept thread's next turn: ask them all at
  // once, with room for all of them from this one peer (past the cap a
  // connection is closed unanswered).
  m_server->SetMaxConnectionsPerPeer(static_cast<int>(cases.size()));
  std::vector<std::string> got(cases.size());
  std::vector<char> closed(cases.size(), 0);
  std::vector<std::thread> viewers;
  for (size_t i = 0; i < cases.size(); ++i) {
    viewers.emplace_back([&, i] {
      bool c = false;
      got[i] = Exchange(cases[i].request, 5000, &c);
      closed[i] = c;
    });
  }
  for (std::thread& t : viewers) t.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(cases[i].reply, got[i]);
    EXPECT_TRUE(closed[i]);
  }
}

TEST_F(QvspRequestsTest, LengthLimitsOfLineAndHeaderBlock) {
  const std::string ok = "QVSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Type: application/h264\r\nContent-Length: 0\r\n\r\n";
  auto line = [](size_t total) {
    std::string l = "DESCRIBE /x QVSP/1.0";
    l += std::string(total - l.size() - 2, ' ');
    return l + "\r\n";
  };
  auto block = [](size_t total) {
    std::string b = "CSeq: 1\r\nPad: ";
    b += std::string(total - b.size() - 4, 'p');
    return b + "\r\n\r\n";
  };
  struct Case {
    const char* name;
    std::string request;
    bool answered;
  };
  const std::vector<Case> cases = {
      {"a request line of 2,047 bytes is read", line(2047) + "CSeq: 1\r\n\r\n", true},
      {"2,048 bytes close without a reply", line(2048) + "CSeq: 1\r\n\r\n", false},
      {"a header block of 2,047 bytes is read", line(22) + block(2047), true},
      {"2,048 bytes close without a reply", line(22) + block(2048), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool closed = false;
    const std::string got = Exchange(c.request, 5000, &closed);
    EXPECT_TRUE(closed);
    if (c.answered) {
      EXPECT_EQ(ok, got);
    } else {
      EXPECT_EQ("", got);
    }
  }
}

TEST_F(QvspRequestsTest, UnfinishedRequestsCloseWithoutReply) {
  // The empty line right after the request line does not end the header
  // block: the byte wait (1 s here) ends the connection.
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  EXPECT_EQ("", Exchange("DESCRIBE /x QVSP/1.0\r\n\r\n", 8000, &closed));
  EXPECT_TRUE(closed);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));

  // Trickled in faster than the byte wait: the whole-request deadline ends it.
  m_server->SetRequestHeadDeadline(600);
  CQvspClient c(m_port);
  const std::string request = QvspRequestText("DESCRIBE", "/x", "QVSP/1.0", 1, std::string(200, 'x') + ": 1\r\n");
  const auto begin = std::chrono::steady_clock::now();
  bool shut = false;
  for (char ch : request) {
    if (!c.Send(std::string(1, ch))) {
      shut = true;
      break;
    }
    std::string extra;
    if (c.WaitClosed(50, &extra)) {
      shut = true;
      break;
    }
    ASSERT_EQ("", extra);
  }
  EXPECT_TRUE(shut);
  const auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(took, std::chrono::milliseconds(500));
  EXPECT_LT(took, std::chrono::milliseconds(5000));
}

}  // namespace
}  // namespace livetest
