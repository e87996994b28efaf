// The kit's fake camera as an ACTi device: its CGI pages answer every key of
// the camera's store as "KEY='value'" lines (a test erases a key to make it
// missing, or answers a path itself); orders ("KEY=value" in the query) are
// only logged. Beside it a TCP 2.0 device: the streaming port takes the
// 128-byte login and then sends media records, the control port takes the
// control login and logs the command blocks that follow, and sends queued
// messages (motion status). Strict: only the cameras' own request texts
// are served.
//
// Thread-safe: the test configures and reads while connection threads serve.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/camkit/FakeCamera.h"
#include "support/camkit/FakeNet.h"

namespace actitest {

using camkittest::CFakeConn;
using camkittest::CFakeTcpServer;
using camkittest::FakeRequest;

inline std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

inline uint32_t ReadU32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// A media record: start code, type, bytes 5-7, length, payload.
inline std::string MediaRecord(int type, const std::string& payload, uint8_t byte6 = 0) {
  std::string r("\x00\x00\x01\xB2", 4);
  r += static_cast<char>(type);
  r += '\0';
  r += static_cast<char>(byte6);
  r += '\0';
  return r + U32(static_cast<uint32_t>(payload.size())) + payload;
}

// The 44-byte frame block: codec byte 4, motion flags at 18.
inline std::string FrameBlock(int codec, uint8_t motion = 0) {
  std::string b(44, '\0');
  b[2] = 1;
  b[3] = static_cast<char>(0xB2);
  b[4] = static_cast<char>(codec);
  b[18] = static_cast<char>(motion);
  return b;
}

// A video record as the cameras send it: the record header is the start
// of the 44-byte frame block (its length field counting the rest of the
// block and the picture), the picture behind the block.
inline std::string VideoRecord(int codec, const std::string& picture, uint8_t motion = 0) {
  std::string block = FrameBlock(codec, motion);
  block.replace(8, 4, U32(static_cast<uint32_t>(44 - 12 + picture.size())));
  return block + picture;
}

inline std::string Command(uint32_t command, const std::string& data) {
  return std::string("ACTi") + U32(command) + U32(static_cast<uint32_t>(data.size())) + data;
}

class CACTiFakeCamera : public camkittest::CFakeCamera {
 public:
  CACTiFakeCamera() { Pages(); }
  CACTiFakeCamera(const std::string& address, int port) : camkittest::CFakeCamera(address, port) { Pages(); }
  // The serving threads read the keys: they end before the keys go.
  ~CACTiFakeCamera() override { Stop(); }
  void Pages() {
    for (const char* path : {"/cgi-bin/system", "/cgi-bin/update", "/cgi-bin/encoder", "/cgi-bin/mpeg4",
                             "/cgi-bin/cmd/mpeg4", "/cgi-bin/cmd/encoder"}) {
      Answer(path, [this](const FakeRequest&) { return camkittest::HttpAnswer(200, "OK", Dump()); });
    }
    // A query is the account (or the media number), the channel, then the
    // keys asked for or set.
    Strict();
    ExpectWhen([](const FakeRequest& r) {
      const std::string keys =
          "{CONFIG_GET|DAY_NIGHT_STATE|DIO_OUTPUT|DIO_STATUS|NIGHT_FPS_NUM|NIGHT_MJPEG_QUALITY|NIGHT_BITRATE|"
          "NIGHT_MAX_BITRATE|NIGHT_H264_QUALITY|NIGHT_MPEG4_QUALITY|PORT|RTP_B2|SAVE_REBOOT|"
          "SERIAL_SETTING|SYSTEM_INFO|SYSTEM_PROPERTY|V2_AUDIO_ENABLED|V2_PORT_RTSP|V2_STREAMING_METHOD|"
          "VARIABLE_FPS_NUM|VIDEO_BITRATE|VIDEO_ENCODER|VIDEO_FPS|VIDEO_FPS_CAP|VIDEO_FPS_NUM|VIDEO_FPS_RATIO|"
          "VIDEO_H264_QUALITY|VIDEO_MAX_BITRATE|VIDEO_MJPEG_FPS|VIDEO_MJPEG_QUALITY|VIDEO_MPEG4_QUALITY|"
          "VIDEO_RESOLUTION|VIDEO_RESOLUTION_CAP|VIDEO_STATUS|VIDEO_STREAM|VIDEO_TV}";
      const bool path = r.path == "/cgi-bin/system" || r.path == "/cgi-bin/update" || r.path == "/cgi-bin/encoder" ||
                        r.path == "/cgi-bin/mpeg4" || r.path == "/cgi-bin/cmd/mpeg4" ||
                        r.path == "/cgi-bin/cmd/encoder";
      if (r.method != "GET" || !path) return false;
      // The account, channel or media number lead, in this order.
      std::string query = r.query;
      for (const char* lead : {"USER=*&", "PWD=*&", "CHANNEL=#&", "MEDIA=#&"}) {
        const size_t amp = query.find('&');
        if (amp != std::string::npos && camkittest::RequestMatches(lead, query.substr(0, amp + 1))) {
          query = query.substr(amp + 1);
        }
      }
      // The MPEG-4 settings order goes out also without a key.
      if (r.path == "/cgi-bin/mpeg4" && camkittest::RequestMatches("USER=*&PWD=*&CHANNEL=#", r.query)) return true;
      return camkittest::EachPieceMatches(query, '&', {keys, keys + "=*"});
    });
  }
  // Every key of the store as "KEY='value'" lines, in key order.
  std::string Dump() const {
    std::lock_guard<std::mutex> lock(m_keysMutex);
    std::string text;
    for (const std::string& key : m_keys) {
      if (Has(key)) text += key + "='" + Get(key) + "'\r\n";
    }
    return text;
  }
  void Put(const std::string& key, const std::string& value) {
    {
      std::lock_guard<std::mutex> lock(m_keysMutex);
      bool known = false;
      for (const std::string& k : m_keys) known = known || k == key;
      if (!known) m_keys.push_back(key);
    }
    Set(key, value);
  }
  // The targets of the requests whose query holds text.
  std::vector<std::string> TargetsWith(const std::string& text) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : Log()) {
      if (r.target.find(text) != std::string::npos) out.push_back(r.target);
    }
    return out;
  }

 private:
  mutable std::mutex m_keysMutex;
  std::vector<std::string> m_keys;  // in the order first put
};

// A camera whose pages name the two TCP 2.0 ports and the encoder.
inline void DescribeDevice(CACTiFakeCamera& cam, int videoPort, int controlPort, const std::string& encoder) {
  cam.Put("PORT_CONTROL", std::to_string(controlPort));
  cam.Put("PORT_MULTICAST", "5000");
  cam.Put("PORT_VIDEO", std::to_string(videoPort));
  cam.Put("AUDIO_TYPE", "PCM");
  cam.Put("V2_STREAMING_METHOD", "0");
  cam.Put("VIDEO_ENCODER", encoder);
  cam.Put("Firmware Version", "A1D-500-V3.02.04-AC");
}

// The TCP 2.0 streaming port.
class CFakeStreamPort {
 public:
  CFakeStreamPort() : m_server([this](CFakeConn& conn) { Serve(conn); }) {}
  int Port() const { return m_server.Port(); }
  // Login answer: byte 0 and the session id.
  void SetLoginAnswer(uint8_t byte0, uint32_t session) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_byte0 = byte0;
    m_session = session;
  }
  void SetRecords(std::vector<std::string> records, int gapMs, bool repeat) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records = std::move(records);
    m_gapMs = gapMs;
    m_repeat = repeat;
  }
  std::vector<std::string> Logins() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logins;
  }
  int Accepted() const { return m_server.Accepted(); }

 private:
  void Serve(CFakeConn& conn) {
    std::string login;
    if (!conn.RecvExact(&login, 128, 5000)) return;
    std::string answer(128, '\0');
    std::vector<std::string> records;
    int gap;
    bool repeat;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_logins.push_back(login);
      answer[0] = static_cast<char>(m_byte0);
      answer.replace(4, 4, U32(m_session));
      records = m_records;
      gap = m_gapMs;
      repeat = m_repeat;
    }
    if (!conn.Send(answer)) return;
    do {
      for (const std::string& r : records) {
        if (!conn.Send(r) || !conn.Pause(gap)) return;
      }
    } while (repeat && !records.empty());
    conn.Pause(60000);
  }

  mutable std::mutex m_mutex;
  uint8_t m_byte0 = 0;
  uint32_t m_session = 7;
  std::vector<std::string> m_records;
  int m_gapMs = 20;
  bool m_repeat = true;
  std::vector<std::string> m_logins;
  CFakeTcpServer m_server;  // last: its threads use the members above
};

// The control port: control login, then command blocks in, queued messages out.
class CFakeControlPort {
 public:
  struct Block {
    int connection;
    uint32_t command;
    std::string data;
    uint64_t atMs;
  };
  CFakeControlPort() : m_server([this](CFakeConn& conn) { Serve(conn); }) {}
  int Port() const { return m_server.Port(); }
  void SetLoginAnswer(uint32_t word0, uint32_t token = 0x11223344) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_word0 = word0;
    m_token = token;
  }
  // Sent after the login of each connection, gapMs apart.
  void SetMessages(std::vector<std::string> messages, int gapMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages = std::move(messages);
    m_gapMs = gapMs;
  }
  std::vector<Block> Blocks() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks;
  }
  std::vector<std::pair<uint64_t, std::string>> Logins() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logins;
  }
  int Accepted() const { return m_server.Accepted(); }

 private:
  void Serve(CFakeConn& conn) {
    std::string login;
    if (!conn.RecvExact(&login, 128, 5000)) return;
    std::string answer(128, '\0');
    std::vector<std::string> messages;
    int gap;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_logins.emplace_back(camkittest::NowMs(), login);
      answer.replace(0, 4, U32(m_word0));
      answer.replace(8, 4, U32(m_token));
      messages = m_messages;
      gap = m_gapMs;
    }
    if (!conn.Send(answer)) return;
    size_t next = 0;
    uint64_t lastSent = camkittest::NowMs();
    for (;;) {
      if (next < messages.size() && camkittest::NowMs() - lastSent >= static_cast<uint64_t>(gap)) {
        if (!conn.Send(messages[next++])) return;
        lastSent = camkittest::NowMs();
      }
      std::string head;
      const int got = conn.RecvAvailable(&head, 12, 10);
      if (got < 0) return;
      if (got == 0) continue;
      std::string rest;
      if (head.size() < 12 && !conn.RecvExact(&rest, 12 - head.size(), 2000)) return;
      head += rest;
      const uint32_t length = ReadU32(head, 8);
      std::string data;
      if (length > 0 && !conn.RecvExact(&data, length, 2000)) return;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_blocks.push_back(Block{conn.Id(), ReadU32(head, 4), data, camkittest::NowMs()});
    }
  }

  mutable std::mutex m_mutex;
  uint32_t m_word0 = 0;
  uint32_t m_token = 0x11223344;
  std::vector<std::string> m_messages;
  int m_gapMs = 0;
  std::vector<Block> m_blocks;
  std::vector<std::pair<uint64_t, std::string>> m_logins;
  CFakeTcpServer m_server;
};

}  // namespace actitest
