// The playback protocol client and the remote file source against a
// scripted peer: what the client sends, what it accepts and what it refuses,
// each wait bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "Replon/net/QVPPClient.h"
#include "Replon/net/RmtFileDataSource.h"
#include "Replon/tests/support/FastTimings.h"
#include "clientkit/net/LoginScramble.h"
#include "clientkit/tests/support/ScriptedQvspPeer.h"

namespace {

using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;
using clienttest::ScriptedReply;

const char kOk1[] = "QVPP/1.0 200 OK";

replon::QvppClientTimings ClientTimings() { return playertest::FastQvppTimings(); }
std::string ClientUrl() { return playertest::QvppUrl(); }

template <typename T>
std::string Raw(const T& v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof(T));
}

std::string ClientU32(uint32_t v) { return Raw(v); }

std::string LoginReply(const std::string& status, const std::vector<std::string>& extra) {
  std::vector<std::string> lines = {"CSeq: 0",
                                    "Server-Type: NVR",
                                    "Server-Version: 3.1",
                                    "OEM-Name: Tolmo_HSX-860-4",
                                    "Max-IPCam-Count: 16",
                                    "User-Valid: 1",
                                    "User-Session-No: 77",
                                    "User-Privilege: 18446744073709551615"};
  lines.insert(lines.end(), extra.begin(), extra.end());
  return QvspReplyHead(status, lines);
}

// A SETUPFILEINFO reply: one block per file name, the stream header, the flag.
std::string SetupReply(const std::vector<std::string>& names, const std::string& header, uint32_t flag,
                       int count = -1) {
  std::string s = QvspReplyHead(kOk1, {"CSeq: 0", "File-Count: " + std::to_string(count < 0 ? names.size() : count)});
  for (const std::string& n : names) {
    std::string b = n + std::string(1, '\0');
    CDateTime start(2026, 12, 17, 8, 0, 0), end(2026, 12, 17, 8, 5, 0);
    b += Raw(start) + Raw(end) + Raw(30.0f) + ClientU32(150) + ClientU32(0);
    b += ClientU32(2) + ClientU32(0x0C000000) + ClientU32(0x00100000);  // I-frame positions as sent
    b += ClientU32(2) + ClientU32(0) + ClientU32(1000);
    s += ClientU32(static_cast<uint32_t>(b.size())) + b;
  }
  return s + ClientU32(static_cast<uint32_t>(header.size())) + header + ClientU32(flag);
}

// A 64-byte stream header of a tag, with an OSD flag.
std::string ClientStreamHeader(const char* tag, uint32_t osd = 0) {
  std::string h(64, '\0');
  memcpy(&h[0], tag, 4);
  memcpy(&h[12], &osd, 4);
  return h;
}

std::string Desc(int32_t size, int32_t time, uint16_t flag = 0) {
  FrameDesc d;
  memset(&d, 0, sizeof(d));
  d.lSize = size;
  d.nVideoFrame = size > 0 ? 1 : 0;
  d.wFlag = flag;
  d.lTimeStamp = time;
  return Raw(d);
}

std::string FrameReply(const std::string& frame, int32_t time, const std::vector<std::string>& extra = {},
                       const std::string& header = "") {
  std::vector<std::string> lines = {"CSeq: 1", "Frame-Length: " + std::to_string(frame.size()),
                                    std::string("Frame-Count: ") + (frame.empty() ? "0" : "1")};
  lines.insert(lines.end(), extra.begin(), extra.end());
  std::string s = QvspReplyHead(kOk1, lines) + frame + Desc(static_cast<int32_t>(frame.size()), time);
  if (!frame.empty()) s += ClientU32(static_cast<uint32_t>(time));
  return s + header;
}

// A source set up against the peer with the scripted stream.
bool SetUpSource(replon::CRmtFileDataSource& src, CScriptedQvspPeer& peer, const std::string& stream) {
  peer.Push(stream);
  src.Client().SetPort(peer.Port());
  src.Client().SetTimings(ClientTimings());
  src.SetSessionNo(77);
  return src.Setup("127.0.0.1", CDateTime(2026, 12, 17, 8, 0, 0), CDateTime(2026, 12, 17, 9, 0, 0), 2);
}

TEST(QvppClientLogin, RepliesTable) {
  struct Case {
    const char* name;
    std::string reply;
    int result;
    std::string timeout;
  };
  const std::vector<Case> cases = {
      {"ok", LoginReply(kOk1, {"Remote-Login-Timeout: 30"}), 0, "30"},
      {"no timeout keeps N/A", LoginReply(kOk1, {}), 0, "N/A"},
      {"2.0 status line", QvspReplyHead("QVPP/2.0 200 OK", {"CSeq: 0", "User-Valid: 1", "OEM-Name: HSX-860"}), 600,
       "N/A"},
      {"foreign OEM and type", QvspReplyHead(kOk1, {"CSeq: 0", "Server-Type: NVR", "OEM-Name: Other", "User-Valid: 1"}),
       600, "N/A"},
      {"type names the model",
       QvspReplyHead(kOk1, {"CSeq: 0", "Server-Type: X-HSX-868", "OEM-Name: Other", "User-Valid: 1"}), 0, "N/A"},
      {"user not valid", QvspReplyHead(kOk1, {"CSeq: 0", "OEM-Name: HSX-860", "User-Valid: 0"}), 601, "N/A"},
      {"server status", QvspReplyHead("QVPP/1.0 603 Too Many", {"CSeq: 0"}), 603, "N/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedQvspPeer peer;
    peer.Push(c.reply);
    replon::CQVPPClient client;
    client.SetPort(peer.Port());
    client.SetTimings(ClientTimings());
    replon::QvppLoginInfo info;
    EXPECT_EQ(c.result, client.Login(ClientUrl(), "viewer", "secret", info));
    EXPECT_EQ(c.timeout, info.loginTimeout);
    if (c.result == 0) {
      EXPECT_EQ(c.reply.find("User-Session-No: 77") != std::string::npos ? 77u : 0u, info.sessionNo);
      EXPECT_EQ("Sentrio", info.serverType);
      EXPECT_EQ(1, client.ServerKind());
    }
  }
}

TEST(QvppClientLogin, PasswordOnTheWire) {
  CScriptedQvspPeer peer;
  replon::CQVPPClient client;
  client.SetPort(peer.Port());
  client.SetTimings(ClientTimings());
  replon::QvppLoginInfo info;
  peer.Push(LoginReply(kOk1, {}));
  ASSERT_EQ(0, client.Login(ClientUrl(), "viewer", "", info));
  peer.Push(LoginReply(kOk1, {}));
  ASSERT_EQ(0, client.Login(ClientUrl(), "viewer", "secret", info));
  // A settable key: the recorder's side deciphers with the same one.
  client.SetLoginKey("other-key");
  peer.Push(LoginReply(kOk1, {}));
  ASSERT_EQ(0, client.Login(ClientUrl(), "viewer", "secret", info));
  const auto sent = peer.Wait(3);
  ASSERT_EQ(3u, sent.size());
  const std::string& empty = sent[0].bytes;
  EXPECT_NE(std::string::npos, empty.find("USERLOGIN qvpp://127.0.0.1/ QVPP/1.0\r\nCSeq: 0\r\n"));
  EXPECT_NE(std::string::npos, empty.find("Password-Length: 0\r\n"));
  EXPECT_EQ(empty.size() - 4, empty.find("\r\n\r\n"));  // nothing after the head
  EXPECT_EQ(std::string::npos, empty.find("User-Session-No"));
  for (size_t i = 1; i < 3; ++i) {
    std::string want = "secret";
    clientkit::ScrambleLogin(&want[0], want.size(), i == 1 ? "" : "other-key");
    const std::string& s = sent[i].bytes;
    EXPECT_NE(std::string::npos, s.find("Password-Length: 6\r\n"));
    EXPECT_EQ(want, s.substr(s.find("\r\n\r\n") + 4)) << i;
    EXPECT_EQ(std::string::npos, s.find("secret"));
  }
  EXPECT_NE(std::string::npos, sent[1].bytes.find("CSeq: 1\r\n"));

  // 256 bytes or more: refused before any connection.
  EXPECT_EQ(602, client.Login(ClientUrl(), "viewer", std::string(256, 'p'), info));
  EXPECT_EQ(3u, peer.Wait(4, 300).size());
}

TEST(QvppClientLogin, SilentOrAbsentPeerFailsWithinTheWait) {
  replon::CQVPPClient client;
  client.SetTimings(ClientTimings());
  replon::QvppLoginInfo info;
  {
    CScriptedQvspPeer peer;
    peer.Push(ScriptedReply{"", true, 2000});
    client.SetPort(peer.Port());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(600, client.Login(ClientUrl(), "viewer", "secret", info));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
    std::vector<std::string> names;
    std::vector<DWORD> ids;
    peer.Push(ScriptedReply{"", true, 2000});
    EXPECT_FALSE(client.GetCamInfo(ClientUrl(), 77, names, ids));
  }
  EXPECT_EQ(600, client.Login("qvpp://127.0.0.1/", "viewer", "secret", info));  // nobody listens now
  EXPECT_EQ(600, client.Login("no-scheme", "viewer", "secret", info));
}

TEST(QvppClientSetup, FileInfoTable) {
  struct Case {
    const char* name;
    std::string reply;
    bool ok;
    size_t files;
  };
  const std::string h = ClientStreamHeader("H264");
  const std::vector<Case> cases = {
      {"no files, flag 1", SetupReply({}, h, 1), true, 0},
      {"no files, flag 0", SetupReply({}, h, 0), false, 0},
      {"two files", SetupReply({"/a/0.264", "/a/1.264"}, h, 1), true, 2},
      {"header over 128 bytes", SetupReply({}, std::string(129, 'x'), 1), false, 0},
      {"status 500", QvspReplyHead("QVPP/1.0 500 Internal Server Error", {"CSeq: 0"}), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedQvspPeer peer;
    replon::CRmtFileDataSource src;
    EXPECT_EQ(c.ok, SetUpSource(src, peer, c.reply));
    EXPECT_EQ(c.ok, src.Client().StreamOpen());
    EXPECT_EQ(c.files, src.m_vH264File.size());
    src.Client().CloseStream();
    if (c.files == 2) {
      const H264FileInfo& f = src.m_vH264File[1];
      EXPECT_STREQ("/a/1.264", f.H264FileName.c_str());
      EXPECT_EQ(150u, f.dwTotalFrame);
      EXPECT_EQ((std::vector<DWORD>{0x0C000000, 0x00100000}), f.IFilePointer);
      EXPECT_EQ((std::vector<DWORD>{0, 1000}), f.IFrameTimeStamp);
      EXPECT_EQ("H264", src.Tag());
    }
    const auto sent = peer.Wait(1);
    ASSERT_EQ(1u, sent.size());
    EXPECT_NE(std::string::npos,
              sent[0].bytes.find("SETUPFILEINFO qvpp://127.0.0.1/ QVPP/1.0\r\nCSeq: 0\r\nUser-Session-No: 77\r\n"
                                 "Start-Date-Time: 2026/12/17;8:0:0\r\nEnd-Date-Time: 2026/12/17;9:0:0\r\n"
                                 "Camera-Index: 2\r\n\r\n"));
  }
  // A negative count fails.
  CScriptedQvspPeer peer;
  replon::CRmtFileDataSource src;
  std::string negative = SetupReply({}, h, 1);
  negative.replace(negative.find("File-Count: 0"), 13, "File-Count: -1");
  EXPECT_FALSE(SetUpSource(src, peer, negative));
}

TEST(QvppClientStream, NextFrameTable) {
  const std::string h = ClientStreamHeader("H264");
  const std::string frame(300000, 'f');  // over the source's first buffer
  CScriptedQvspPeer peer;
  replon::CRmtFileDataSource src;
  std::string stream = SetupReply({"/a/0.264"}, h, 1);
  stream += FrameReply("", 0);  // no frame: exactly the 12 descriptor bytes follow
  stream += FrameReply(frame, 40);
  // Other tags keep their OSD flag at offset 48.
  std::string mxpg = ClientStreamHeader("MXPG");
  const uint32_t interlaced = 0x800;
  memcpy(&mxpg[48], &interlaced, 4);
  stream += FrameReply("abc", 80, {"New-Camera-Name: Gate", "Header-Length: 64"}, mxpg);
  stream += QvspReplyHead(kOk1, {"CSeq: 4", "Seek-Time: 1000"});
  stream += QvspReplyHead(kOk1, {"CSeq: 5", "End-Data: 1"});
  ASSERT_TRUE(SetUpSource(src, peer, stream));
  EXPECT_TRUE(src.IsIPCamera());
  FrameDesc d;
  std::vector<int32_t> times;
  EXPECT_EQ(replon::kFrameNone, src.ReadNextFrame(&d, times));
  EXPECT_TRUE(times.empty());
  ASSERT_EQ(replon::kFrameRead, src.ReadNextFrame(&d, times));
  EXPECT_EQ(300000, d.lSize);
  EXPECT_GE(src.SourceBufSize(), 300000u);
  EXPECT_EQ(0, memcmp(src.SourceBuf(), frame.data(), frame.size()));
  EXPECT_EQ(std::vector<int32_t>{40}, times);
  std::string name;
  DWORD osd = 0;
  src.GetOSDInfo(name, osd);
  EXPECT_EQ("", name);
  ASSERT_EQ(replon::kFrameRead, src.ReadNextFrame(&d, times));
  EXPECT_EQ(0, memcmp(src.SourceBuf(), "abc", 3));
  src.GetOSDInfo(name, osd);
  EXPECT_EQ("Gate", name);
  EXPECT_EQ("MXPG", src.Tag());
  EXPECT_FALSE(src.IsIPCamera());
  EXPECT_TRUE(src.IsInterlaced());
  int32_t at = 990;
  EXPECT_TRUE(src.Seek(at));
  EXPECT_EQ(1000, at);
  EXPECT_TRUE(src.EndOfData());
  src.Client().CloseStream();
  const auto sent = peer.Wait(1);
  ASSERT_EQ(1u, sent.size());
  const std::string& s = sent[0].bytes;
  EXPECT_NE(std::string::npos,
            s.find("NEXTFRAME qvpp://127.0.0.1/ QVPP/1.0\r\nCSeq: 1\r\nUser-Session-No: 77\r\n\r\n"));
  EXPECT_NE(std::string::npos, s.find("SEEK qvpp://127.0.0.1/ QVPP/1.0\r\nCSeq: 4\r\nUser-Session-No: 77\r\n"
                                      "Seek-Time: 990\r\n\r\n"));
  EXPECT_NE(std::string::npos, s.find("ENDDATA qvpp://127.0.0.1/ QVPP/1.0\r\nCSeq: 5\r\n"));
}

TEST(QvppClientStream, BadFramesFailTheCall) {
  const std::string h = ClientStreamHeader("H264");
  struct Case {
    const char* name;
    std::string reply;
    bool inStep;  // the stream goes on after the refusal
  };
  const std::vector<Case> cases = {
      {"frame over 16 MiB", QvspReplyHead(kOk1, {"CSeq: 1", "Frame-Length: 16777217", "Frame-Count: 1"}), false},
      {"status 500", QvspReplyHead("QVPP/1.0 500 Internal Server Error", {"CSeq: 1"}), true},
      {"cut frame", QvspReplyHead(kOk1, {"CSeq: 1", "Frame-Length: 100", "Frame-Count: 1"}) + "short", false},
      {"header over the area", FrameReply("xyz", 120, {"Header-Length: 129"}, std::string(129, 'h')), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedQvspPeer peer;
    replon::CRmtFileDataSource src;
    ASSERT_TRUE(SetUpSource(src, peer, SetupReply({}, h, 1) + c.reply));
    FrameDesc d;
    std::vector<int32_t> times;
    EXPECT_EQ(replon::kFrameEnd, src.ReadNextFrame(&d, times));
    EXPECT_LE(src.SourceBufSize(), replon::C264DataSource::kInitialBufSize);
    // Out of step with the peer: the stream is closed, nothing more is asked.
    EXPECT_EQ(c.inStep, src.Client().StreamOpen());
    if (!c.inStep) {
      EXPECT_TRUE(src.EndOfData());
      int32_t at = 0;
      EXPECT_FALSE(src.Seek(at));
    }
  }
  // Without a frame stream nothing is sent and every request fails.
  replon::CRmtFileDataSource none;
  FrameDesc d;
  std::vector<int32_t> times;
  EXPECT_EQ(replon::kFrameEnd, none.ReadNextFrame(&d, times));
  EXPECT_TRUE(none.EndOfData());
}

TEST(QvppClientLogs, CamerasAndDays) {
  CScriptedQvspPeer peer;
  replon::CQVPPClient client;
  client.SetPort(peer.Port());
  client.SetTimings(ClientTimings());
  // Names then ids.
  std::string names = ClientU32(2) + ClientU32(4) + "Gate" + ClientU32(4) + "Yard";
  std::string ids = ClientU32(1) + "7" + ClientU32(2) + "12";
  peer.Push(QvspReplyHead("QVPP/2.0 200 OK", {"CSeq: 0", "QVPP-Version: 2.0", "Include-Camera-ID: 1",
                                              "Content-Length: " + std::to_string(names.size()),
                                              "Camera-ID-Content-Length: " + std::to_string(ids.size())}) +
            names + ids);
  std::vector<std::string> got;
  std::vector<DWORD> gotIds;
  ASSERT_TRUE(client.GetCamInfo(ClientUrl(), 77, got, gotIds));
  EXPECT_EQ((std::vector<std::string>{"Gate", "Yard"}), got);
  EXPECT_EQ((std::vector<DWORD>{7, 12}), gotIds);

  // GETDAYLOGS 1.0: slot groups, a slot outside the table skipped.
  CDateTime day(2026, 12, 17, 0, 0, 0), at(2026, 12, 17, 8, 0, 0);
  std::string rec = Raw(day) + ClientU32(3);
  rec += ClientU32(0) + ClientU32(1) + Raw(at) + ClientU32(1) + ClientU32(0);
  rec += ClientU32(64) + ClientU32(1) + Raw(at) + ClientU32(1) + ClientU32(0);
  rec += ClientU32(4) + ClientU32(2) + Raw(at) + ClientU32(1) + ClientU32(0) + Raw(at) + ClientU32(0) + ClientU32(0);
  peer.Push(QvspReplyHead(kOk1, {"CSeq: 1", "Day-Count: 1"}) + ClientU32(static_cast<uint32_t>(rec.size())) + rec);
  std::vector<DayLogEntry> days;
  ASSERT_TRUE(client.GetDayLogs(ClientUrl(), 77, days));
  ASSERT_EQ(1u, days.size());
  EXPECT_TRUE(days[0].m_Date == day);
  EXPECT_EQ(1u, days[0].m_SysLog[0].size());
  EXPECT_EQ(2u, days[0].m_SysLog[4].size());
  size_t total = 0;
  for (const auto& slot : days[0].m_SysLog) total += slot.size();
  EXPECT_EQ(3u, total);
  peer.Push(QvspReplyHead(kOk1, {"CSeq: 2", "Day-Count: -1"}));
  EXPECT_FALSE(client.GetDayLogs(ClientUrl(), 77, days));
  const auto sent = peer.Wait(3);
  ASSERT_EQ(3u, sent.size());
  EXPECT_NE(std::string::npos, sent[0].bytes.find("GETCAMINFO qvpp://127.0.0.1/ QVPP/2.0\r\nCSeq: 0\r\n"
                                                  "User-Session-No: 77\r\nQVPP-Version: 2.0\r\n\r\n"));
}

}  // namespace
