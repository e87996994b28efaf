// Shared pieces of the playback server tests: a writer of small record
// files in the store's layout (with or without tail, damaged on request,
// 12- or 40-byte packet headers), day index and operation log lines, and a
// playback server on a free loopback port with a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "base/QvClock.h"
#include "base/utils.h"
#include "core/IPCamConstLite.h"
#include "core/UserAccount.h"
#include "core/UserList.h"
#include "record/RecordFileManager.h"
#include "formats/RecordFormat.h"
#include "servers/QVPPServer.h"
#include "support/QvspTestClient.h"
#include "support/TestRoot.h"

namespace qvpptest {

typedef std::vector<BYTE> Bytes;

struct FixturePacket {
  WORD type;
  DWORD delta;  // time_stamp
  Bytes payload;
};

// A payload naming its packet.
inline Bytes Payload(int n, size_t size = 32) {
  Bytes b(size, static_cast<BYTE>(n * 7));
  memcpy(b.data(), &n, sizeof(n));
  return b;
}

inline void PutDword(Bytes& out, DWORD v) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&v);
  out.insert(out.end(), p, p + 4);
}

struct FixtureFile {
  std::string tag = "H264";
  WORD fileType = 2;
  DWORD osd = 0;
  std::string name = "Gate";
  bool vivo = false;  // 40-byte packet headers
  bool tail = true;
  std::vector<FixturePacket> packets;
  // Filled by Write: where each packet's header starts.
  std::vector<DWORD> positions;

  // Every packet's bytes as they lie in the file (header and payload).
  Bytes PacketBytes(size_t i) const {
    const FixturePacket& p = packets[i];
    Bytes out;
    if (vivo) {
      Bytes h(40, 0);
      const WORD tagWord = 0x01FF;
      memcpy(&h[0], &tagWord, 2);
      memcpy(&h[2], &p.type, 2);
      memcpy(&h[4], &p.delta, 4);
      const DWORD size = static_cast<DWORD>(p.payload.size());
      memcpy(&h[8], &size, 4);  // bitstream_size; offset 0
      out = h;
    } else {
      const WORD tagWord = 0x01FF;
      out.resize(12);
      memcpy(&out[0], &tagWord, 2);
      memcpy(&out[2], &p.type, 2);
      memcpy(&out[4], &p.delta, 4);
      const DWORD size = static_cast<DWORD>(p.payload.size());
      memcpy(&out[8], &size, 4);
    }
    out.insert(out.end(), p.payload.begin(), p.payload.end());
    return out;
  }

  Bytes Header() const {
    Bytes h(64, 0);
    memcpy(h.data(), tag.data(), std::min<size_t>(4, tag.size()));
    memcpy(&h[4], &fileType, 2);
    h[10] = 30;
    memcpy(&h[12], &osd, 4);
    memcpy(&h[16], name.data(), std::min<size_t>(48, name.size()));
    return h;
  }

  // The file: header, packets, then the store's tail with the I-frame index
  // (times summed over the video packets after the first).
  Bytes Build() {
    Bytes out = Header();
    positions.clear();
    std::vector<IFrameInfo> index;
    DWORD t = 0;
    bool begun = false;
    for (size_t i = 0; i < packets.size(); ++i) {
      positions.push_back(static_cast<DWORD>(out.size()));
      if (begun && IsVideoPacketType(packets[i].type)) t += packets[i].delta;
      if (IsIFramePacketType(packets[i].type)) {
        begun = true;
        index.push_back(IFrameInfo{static_cast<DWORD>(out.size()), t});
      }
      const Bytes b = PacketBytes(i);
      out.insert(out.end(), b.begin(), b.end());
    }
    if (!tail) return out;
    PutDword(out, kTailEndMark);
    QvFileTail_Encryption e;
    QvFileTail_Status s;
    QvFileTail_CameraID c;
    const BYTE* blocks[3] = {reinterpret_cast<BYTE*>(&e), reinterpret_cast<BYTE*>(&s), reinterpret_cast<BYTE*>(&c)};
    const size_t sizes[3] = {sizeof(e), sizeof(s), sizeof(c)};
    for (int k = 0; k < 3; ++k) out.insert(out.end(), blocks[k], blocks[k] + sizes[k]);
    for (const IFrameInfo& i : index) {
      PutDword(out, i.pos);
      PutDword(out, i.time_stamp);
    }
    if (!index.empty()) PutDword(out, static_cast<DWORD>(index.size()));
    return out;
  }

  bool Write(const std::string& path) {
    const Bytes b = Build();
    return vigiltest::WriteFile(path, std::string(b.begin(), b.end()));
  }
};

// count video packets 40 ms apart, an I-frame every iEvery frames, first is
// an I-frame; payloads numbered from first.
inline std::vector<FixturePacket> Gop(int count, int iEvery, int first, DWORD firstDelta = 40) {
  std::vector<FixturePacket> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(FixturePacket{static_cast<WORD>(i % iEvery == 0 ? kPACKET_TYPE_I : kPACKET_TYPE_P),
                                i == 0 ? firstDelta : 40, Payload(first + i)});
  }
  return out;
}

// "c,YYYY/MM/DD,hh:mm:ss.mmm,YYYY/MM/DD,hh:mm:ss.mmm,HH/name\n"
inline std::string RcdLine(int cam, const char* startDay, const char* startTime, const char* endDay,
                           const char* endTime, const std::string& token) {
  return std::to_string(cam) + "," + startDay + "," + startTime + "," + endDay + "," + endTime + "," + token + "\n";
}

// The accounts of the server tests ("access" lines: name; live; playback;
// ptz; io; backup; delete; e-map). Password "secret" for all.
constexpr const char* kAccess =
    "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0\n"
    "cam3;4;4;0;0\n"
    "liveonly;1,2,3;;0;0\n";

// One file block of a SETUPFILEINFO reply.
struct FileBlock {
  uint32_t length = 0;
  std::string name;
  std::string start, end;  // 16-byte date-time images
  float rate = 0;
  uint32_t frames = 0;
  int32_t offset = 0;
};

// A SETUPFILEINFO reply with its binary parts; the connection stays open.
struct SetupResult {
  vigiltest::QvspReply reply;
  std::vector<FileBlock> files;
  std::string header;
  uint32_t flag = 0xFFFFFFFF;
  std::unique_ptr<vigiltest::CQvspClient> conn;
};

inline SetupResult Setup(int port, DWORD session, int camera, const std::string& start, const std::string& end) {
  SetupResult r;
  r.conn.reset(new vigiltest::CQvspClient(port));
  r.conn->Send(vigiltest::QvspRequestText("SETUPFILEINFO", "qvpp://127.0.0.1/", "QVPP/1.0", 3,
                                          "User-Session-No: " + std::to_string(session) +
                                              "\r\nCamera-Index: " + std::to_string(camera) +
                                              "\r\nStart-Date-Time: " + start + "\r\nEnd-Date-Time: " + end + "\r\n"));
  r.reply = r.conn->ReadReply(5000);
  if (r.reply.code != 200) return r;
  for (long i = 0; i < r.reply.Number("File-Count"); ++i) {
    FileBlock b;
    if (!r.conn->ReadExact(&b.length, 4, 5000)) return r;
    std::string block(b.length, '\0');
    if (!r.conn->ReadExact(&block[0], b.length, 5000)) return r;
    const size_t nul = block.find('\0');
    b.name = block.substr(0, nul);
    size_t at = nul + 1;
    b.start = block.substr(at, 16);
    b.end = block.substr(at + 16, 16);
    memcpy(&b.rate, &block[at + 32], 4);
    memcpy(&b.frames, &block[at + 36], 4);
    memcpy(&b.offset, &block[at + 40], 4);
    r.files.push_back(b);
  }
  uint32_t h = 0;
  if (!r.conn->ReadExact(&h, 4, 5000)) return r;
  r.header.resize(h);
  if (h && !r.conn->ReadExact(&r.header[0], h, 5000)) return r;
  r.conn->ReadExact(&r.flag, 4, 5000);
  return r;
}

// One NEXTFRAME answer: head, frame bytes, descriptor, times and the new
// stream header when one follows.
struct FrameReply {
  vigiltest::QvspReply head;
  std::string frame;
  int32_t desc[3] = {0, 0, 0};
  std::vector<int32_t> times;
  std::string header;
  bool ok = false;
};

inline std::string StreamRequest(const std::string& method, DWORD session, const std::string& extra = "",
                                 const std::string& version = "QVPP/1.0") {
  return vigiltest::QvspRequestText(method, "qvpp://127.0.0.1/", version, 9,
                                    "User-Session-No: " + std::to_string(session) + "\r\n" + extra);
}

// withHeader: the client logged in as a version above 1.0.
inline FrameReply NextFrame(vigiltest::CQvspClient& c, DWORD session, bool withHeader) {
  FrameReply f;
  c.Send(StreamRequest("NEXTFRAME", session));
  f.head = c.ReadReply(5000);
  if (f.head.code != 200) return f;
  f.frame.resize(static_cast<size_t>(f.head.Number("Frame-Length")));
  if (!f.frame.empty() && !c.ReadExact(&f.frame[0], f.frame.size(), 5000)) return f;
  if (!c.ReadExact(f.desc, 12, 5000)) return f;
  f.times.resize(static_cast<size_t>(f.head.Number("Frame-Count")));
  if (!f.times.empty() && !c.ReadExact(f.times.data(), 4 * f.times.size(), 5000)) return f;
  if (withHeader && !f.head.Header("Header-Length").empty()) {
    f.header.resize(static_cast<size_t>(f.head.Number("Header-Length")));
    if (!c.ReadExact(&f.header[0], f.header.size(), 5000)) return f;
  }
  f.ok = true;
  return f;
}

class QvppServerTest : public ::testing::Test {
 protected:
  QvppServerTest() : m_clock(QvClock().MonotonicMs()), m_clockOverride(&m_clock) { GetMsCount(); }

  // The accounts of an "access" text; each user's password is "secret".
  void UseAccounts(const std::string& access, const std::vector<std::string>& users) {
    vigiltest::WriteFile(m_root.Path("/etc/nvr/access"), access);
    ASSERT_TRUE(g_UserList.LoadSetting("access"));
    std::string hash;
    ASSERT_EQ(0, vigiltest::RunCommand("openssl passwd -6 -salt vigilsalt secret", &hash));
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    std::string shadow;
    for (const std::string& user : users) shadow += user + ":" + hash + ":19000:0:99999:7:::\n";
    vigiltest::WriteFile(m_root.Path("/etc/shadow"), shadow);
  }

  void SetUp() override {
    UseAccounts(kAccess, {"viewer", "cam3", "liveonly", "admin"});
    m_server = new CQVPPServer;
    m_port = vigiltest::FreeTcpPort();
    m_server->SetPort(m_port);
    m_server->SetMaxUser(4);
    m_server->SetRequestHeadDeadline(3000);
    QvppTimings t;
    t.streamReadWaitMs = 200;
    t.streamSendDeadlineMs = 2000;
    m_server->SetTimings(t);
    ASSERT_TRUE(m_server->Start());
  }

  void TearDown() override {
    delete m_server;
    g_pRecordFileManager = nullptr;
    vigiltest::WriteFile(m_root.Path("/etc/nvr/access"), "");
    g_UserList.LoadSetting("access");
  }

  std::string Store() { return m_root.Path("/mnt/HD/HD_a2/VIDEODATA"); }

  // Makes store the process's record store (null: none). The listener
  // restarts around the change, so no connection thread sees it change.
  void UseStore(CRecordFileManager* store) {
    m_server->SayBye();
    g_pRecordFileManager = store;
    ASSERT_TRUE(m_server->Start());
  }

  vigiltest::QvspReply Request(const std::string& method, const std::string& version, const std::string& headers,
                               int cseq = 7) {
    return vigiltest::QvspRequest(m_port,
                                  vigiltest::QvspRequestText(method, "qvpp://127.0.0.1/", version, cseq, headers));
  }

  // A USERLOGIN as the playback control sends it; the session number or 0.
  vigiltest::QvspReply LoginReply(const std::string& user, const std::string& password = "secret",
                                  const std::string& clientVersion = "2.0") {
    std::string scrambled = password;
    if (!scrambled.empty()) CUserAccount::Crypt(&scrambled[0], static_cast<DWORD>(scrambled.size()), nullptr, 0);
    std::string headers = "Username: " + user + "\r\nPassword-Length: " + std::to_string(password.size()) + "\r\n";
    if (!clientVersion.empty()) headers += "QVPP-Client-Version: " + clientVersion + "\r\n";
    return vigiltest::QvspRequest(
        m_port, vigiltest::QvspRequestText("USERLOGIN", "qvpp://127.0.0.1/", "QVPP/1.0", 1, headers) + scrambled);
  }
  DWORD Login(const std::string& user = "viewer", const std::string& clientVersion = "2.0") {
    return static_cast<DWORD>(LoginReply(user, "secret", clientVersion).Number("User-Session-No"));
  }
  static std::string Session(DWORD no) { return "User-Session-No: " + std::to_string(no) + "\r\n"; }

  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock;
  CQvClockOverride m_clockOverride;
  CQVPPServer* m_server = nullptr;
  int m_port = 0;
};

}  // namespace qvpptest
