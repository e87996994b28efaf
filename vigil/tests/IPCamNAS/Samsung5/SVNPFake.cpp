#include "IPCamNAS/Samsung5/SVNPFake.h"

#include <chrono>
#include <cstring>

namespace samsung5test {
namespace {

void Put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, v);
  Put16(s, at + 2, v >> 16);
}
uint32_t Get16(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8);
}
uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | (Get16(s, at + 2) << 16); }

std::string ObjectId(const char* text) {
  std::string id(10, '\0');
  memcpy(&id[0], text, strnlen(text, 10));
  return id;
}

std::string ObjectList() {
  const char* const names[3] = {"Profile Video0", "Profile Video1", "Profile Video2"};
  const char* const ids[3] = {"OBJ-MJPEG", "OBJ-H264", "OBJ-MPEG4"};
  std::string body(16 + 3 * 102, '\0');
  Put16(body, 0, 3);
  for (int i = 0; i < 3; ++i) {
    const size_t at = 16 + static_cast<size_t>(i) * 102;
    body[at] = 6;
    memcpy(&body[at + 1], ObjectId(ids[i]).data(), 10);
    memcpy(&body[at + 21], names[i], strlen(names[i]));
  }
  return body;
}

}  // namespace

std::string SvnpControl(uint8_t command, uint8_t sub, uint32_t length, uint16_t rescode, uint16_t session,
                        uint16_t sequence) {
  std::string h(42, '\0');
  h[0] = 1;
  h[2] = 4;
  Put16(h, 3, 0x51);
  memcpy(&h[5], ObjectId("DEVICE-01").data(), 10);
  Put16(h, 15, session);
  Put16(h, 17, sequence);
  h[19] = 2;
  h[20] = static_cast<char>(command);
  h[21] = static_cast<char>(sub);
  Put32(h, 23, length);
  Put16(h, 38, rescode);
  return h;
}

std::string SvnpMediaHeader(uint32_t payloadLength, int mediaType, bool extension, bool marker, bool metadata,
                            uint16_t packetSequence) {
  std::string h(23, '\0');
  h[0] = 0x01;
  h[1] = static_cast<char>(payloadLength & 0xFF);
  h[2] = static_cast<char>((payloadLength >> 8) & 0xFF);
  h[3] = static_cast<char>(((payloadLength >> 16) & 0x0F) | ((mediaType & 0x0F) << 4));
  h[4] = static_cast<char>(((mediaType >> 4) & 0x03) | (extension ? 0x04 : 0) | (marker ? 0x08 : 0) |
                           (metadata ? 0x20 : 0));
  Put16(h, 7, packetSequence);
  Put32(h, 9, 2);
  return h;
}

std::vector<std::string> SvnpVideoPackets(const std::string& frame, size_t piece, bool metadata) {
  std::vector<std::string> packets;
  size_t at = 0;
  uint16_t seq = 0;
  do {
    const size_t n = std::min(piece, frame.size() - at);
    const bool first = at == 0, last = at + n == frame.size();
    std::string payload;
    if (metadata) payload += std::string(21, '\x11');
    if (first) {
      std::string video(60, '\0');
      video[0] = 1;
      Put32(video, 56, static_cast<uint32_t>(frame.size()));
      payload += video;
    }
    payload += frame.substr(at, n);
    packets.push_back(SvnpMediaHeader(static_cast<uint32_t>(payload.size()), 1, first, last, metadata, seq++) +
                      payload);
    at += n;
  } while (at < frame.size());
  return packets;
}

std::string SvnpAudioPacket(const std::string& block) {
  std::string audio(10, '\0');
  audio[0] = 2;
  audio[6] = static_cast<char>(block.size() & 0xFF);
  audio[7] = static_cast<char>((block.size() >> 8) & 0xFF);
  audio[8] = static_cast<char>((block.size() >> 16) & 0x0F);
  return SvnpMediaHeader(static_cast<uint32_t>(10 + block.size()), 2, false, false, false, 0) + audio + block;
}

std::string SvnpEvent(uint8_t kind) {
  std::string body(4, '\0');
  body[2] = static_cast<char>(kind);
  return SvnpControl(11, 0, 4) + body;
}

std::string SvnpTestKeysIni() {
  std::string table;
  for (int i = 0; i < 64; ++i) {
    char hex[3];
    snprintf(hex, sizeof(hex), "%02x", (i * 37 + 11) & 0xFF);
    table += hex;
  }
  return "[SVNP]\nIdKey=TESTKEY-ID\nPwKey=TESTKEY-PW-13\nEncTable=" + table + "\n";
}

CFakeSvnpDevice::CFakeSvnpDevice() : m_server([this](camkittest::CFakeConn& c) { Serve(c); }) {}

CFakeSvnpDevice::~CFakeSvnpDevice() { m_server.Stop(); }

void CFakeSvnpDevice::LoginResults(std::vector<uint16_t> results) {
  CMutexLock lock(m_mutex);
  m_loginResults = std::move(results);
}

void CFakeSvnpDevice::SetMedia(std::vector<std::string> packets, int gapMs, bool repeat) {
  CMutexLock lock(m_mutex);
  m_media = std::move(packets);
  m_gapMs = gapMs;
  m_repeat = repeat;
}

void CFakeSvnpDevice::SetSilent(bool silent) {
  CMutexLock lock(m_mutex);
  m_silent = silent;
}

bool CFakeSvnpDevice::SendOnDevice(const std::string& bytes) {
  CMutexLock lock(m_mutex);
  bool sent = false;
  for (auto& s : m_sessions) {
    if (s.second.device != nullptr) sent = Reply(*s.second.device, bytes) || sent;
  }
  return sent;
}

bool CFakeSvnpDevice::Reply(camkittest::CFakeConn& conn, const std::string& bytes) {
  CMutexLock lock(m_sendMutex);
  return conn.Send(bytes);
}

std::vector<FakeSvnpLogin> CFakeSvnpDevice::Logins() const {
  CMutexLock lock(m_mutex);
  return m_logins;
}
std::vector<int> CFakeSvnpDevice::Commands() const {
  CMutexLock lock(m_mutex);
  return m_commands;
}
std::vector<std::string> CFakeSvnpDevice::MediaRequests() const {
  CMutexLock lock(m_mutex);
  return m_mediaRequests;
}
int CFakeSvnpDevice::Count(int command) const {
  CMutexLock lock(m_mutex);
  int n = 0;
  for (int c : m_commands) n += c == command ? 1 : 0;
  return n;
}
int CFakeSvnpDevice::MediaConnections() const {
  CMutexLock lock(m_mutex);
  return m_mediaConnections;
}
int CFakeSvnpDevice::PairingsOnMedia() const {
  CMutexLock lock(m_mutex);
  return m_pairingsOnMedia;
}
bool CFakeSvnpDevice::WaitCount(int command, int count, int ms) const {
  return camkittest::WaitUntil([&] { return Count(command) >= count; }, ms);
}
bool CFakeSvnpDevice::WaitMediaRequests(size_t count, int ms) const {
  return camkittest::WaitUntil([&] { return MediaRequests().size() >= count; }, ms);
}

namespace {

// Exactly n bytes, waiting in short turns while the connection lives.
bool ReadPacketPart(camkittest::CFakeConn& conn, std::string* out, size_t n) {
  out->clear();
  while (out->size() < n) {
    std::string chunk;
    const int got = conn.RecvAvailable(&chunk, n - out->size(), 100);
    if (got < 0) return false;
    *out += chunk;
  }
  return true;
}

}  // namespace

void CFakeSvnpDevice::Serve(camkittest::CFakeConn& conn) {
  std::string head;
  if (!ReadPacketPart(conn, &head, 42)) return;
  if (head[20] == 1) {
    ServeDevice(conn, head);
  } else if (head[20] == 45) {
    const int session = static_cast<int>(Get16(head, 15));
    camkittest::CFakeConn* device = nullptr;
    {
      CMutexLock lock(m_mutex);
      ++m_mediaConnections;
      if (static_cast<uint8_t>(head[36]) == 100) ++m_pairingsOnMedia;
      auto it = m_sessions.find(session);
      if (it != m_sessions.end()) device = it->second.device;
      if (m_silent) device = nullptr;
    }
    if (device != nullptr) Reply(*device, SvnpControl(45, 0, 0, 0, static_cast<uint16_t>(session)));
    ServeMedia(conn, session);
  }
}

void CFakeSvnpDevice::ServeDevice(camkittest::CFakeConn& conn, const std::string& head) {
  std::string body;
  if (!ReadPacketPart(conn, &body, Get32(head, 23))) return;
  uint16_t result = 0;
  int session = 0;
  bool silent = false;
  {
    CMutexLock lock(m_mutex);
    FakeSvnpLogin login;
    login.id = body.substr(0, 21);
    login.password = body.substr(21, 21);
    login.mode = body.size() > 42 ? static_cast<uint8_t>(body[42]) : -1;
    m_logins.push_back(login);
    m_commands.push_back(1);
    if (!m_loginResults.empty()) {
      result = m_loginResults.front();
      m_loginResults.erase(m_loginResults.begin());
    }
    silent = m_silent;
    if (result == 0 && !silent) {
      session = m_nextSession++;
      m_sessions[session].device = &conn;
    }
  }
  m_changed.notify_all();
  if (silent) {
    while (conn.Pause(100)) {
    }
    return;
  }
  Reply(conn, SvnpControl(1, 0, 0, result, static_cast<uint16_t>(session)));
  if (result != 0) {
    while (conn.Pause(100)) {
    }
    return;
  }
  for (;;) {
    std::string h;
    if (!ReadPacketPart(conn, &h, 42)) break;
    std::string b;
    if (!ReadPacketPart(conn, &b, Get32(h, 23))) break;
    const int command = static_cast<uint8_t>(h[20]);
    bool quiet = false;
    {
      CMutexLock lock(m_mutex);
      m_commands.push_back(command);
      quiet = m_silent;
      if (command == 8 && b.size() >= 2) {
        m_mediaRequests.push_back(b);
        m_sessions[session].open = b[0] == 0;
      }
    }
    m_changed.notify_all();
    if (quiet) continue;
    if (command == 43) Reply(conn, SvnpControl(43, 0, static_cast<uint32_t>(ObjectList().size())) + ObjectList());
    if (command == 8) Reply(conn, SvnpControl(8, 0, static_cast<uint32_t>(b.size())) + b);
    if (command == 7) Reply(conn, SvnpControl(7, 0, 0));
  }
  CMutexLock lock(m_mutex);
  m_sessions[session].device = nullptr;
  m_sessions[session].open = false;
}

void CFakeSvnpDevice::ServeMedia(camkittest::CFakeConn& conn, int session) {
  size_t next = 0;
  while (!conn.Stopped()) {
    std::vector<std::string> media;
    int gap = 20;
    bool open = false, repeat = true;
    {
      CMutexLock lock(m_mutex);
      m_changed.wait_for(m_mutex, std::chrono::milliseconds(20));
      auto it = m_sessions.find(session);
      open = it != m_sessions.end() && it->second.open && !m_silent;
      media = m_media;
      gap = m_gapMs;
      repeat = m_repeat;
    }
    if (!open || media.empty() || (!repeat && next >= media.size())) {
      std::string ignored;
      if (conn.RecvAvailable(&ignored, 4096, 1) < 0) return;
      continue;
    }
    if (!conn.Send(media[next % media.size()])) return;
    ++next;
    if (!conn.Pause(gap)) return;
  }
}

}  // namespace samsung5test
