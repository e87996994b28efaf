#include "recorder/ScriptedRtspCamera.h"

#include <random>
#include <thread>

#include "support/camkit/FakeCamera.h"

namespace rectest {

namespace {

std::string RtpHeader(bool marker, uint16_t seq, uint32_t time) {
  std::string h(12, '\0');
  h[0] = static_cast<char>(0x80);
  h[1] = static_cast<char>((marker ? 0x80 : 0) | 96);
  h[2] = static_cast<char>(seq >> 8);
  h[3] = static_cast<char>(seq);
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>(time >> (24 - 8 * i));
  h[8] = 0x12;  // SSRC
  return h;
}

}  // namespace

CScriptedRtspCamera::CScriptedRtspCamera(Kind kind, const Clip& clip) : m_kind(kind), m_clip(clip) {
  m_server.Run([this](rtspfake::Server& s) {
    while (!m_stop) {
      rtspfake::Conn c = s.Accept(100);
      if (c.ok()) Serve(c);
    }
  });
}

CScriptedRtspCamera::~CScriptedRtspCamera() {
  m_stop = true;
  m_server.Join();
}

void CScriptedRtspCamera::Serve(rtspfake::Conn& conn) {
  const std::string session = "Session: 5A17C0DE;timeout=60\r\n";
  while (!m_stop) {
    const std::string request = conn.ReadRequest(500);
    if (request.empty()) {
      if (conn.WaitClosed(0)) return;
      continue;
    }
    const std::string method = request.substr(0, request.find(' '));
    if (method == "OPTIONS") {
      conn.Send(
          rtspfake::Reply(request, "200 OK", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER\r\n"));
    } else if (method == "DESCRIBE") {
      // The bit rate announced is the clip's; the flood sends twenty times it.
      const std::string sdp =
          "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\nb=AS:50\r\n"
          "m=video 0 RTP/AVP 96\r\nb=AS:50\r\na=rtpmap:96 H264/90000\r\n"
          "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=" +
          camkittest::Base64(m_clip.sps) + "," + camkittest::Base64(m_clip.pps) + "\r\na=control:track1\r\n";
      const std::string url = request.substr(request.find(' ') + 1, request.find(" RTSP/") - request.find(' ') - 1);
      conn.Send(
          rtspfake::Reply(request, "200 OK", "Content-Type: application/sdp\r\nContent-Base: " + url + "/\r\n", sdp));
    } else if (method == "SETUP") {
      conn.Send(rtspfake::Reply(request, "200 OK", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n" + session));
    } else if (method == "PLAY") {
      conn.Send(rtspfake::Reply(request, "200 OK", session));
      ++m_plays;
      Stream(conn);
      return;
    } else {
      conn.Send(rtspfake::Reply(request, "200 OK", session));
    }
  }
}

void CScriptedRtspCamera::Stream(rtspfake::Conn& conn) {
  std::mt19937 random(7);
  uint16_t seq = 0;
  uint32_t time = 0;
  size_t frame = 0;
  while (!m_stop) {
    if (m_kind == kSilent) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (conn.WaitClosed(0)) return;
      continue;
    }
    std::string out;
    if (m_kind == kGarbage) {
      for (int i = 0; i < 4; ++i) {
        std::string junk(200 + random() % 1200, '\0');
        for (char& c : junk) c = static_cast<char>(random());
        // Half look like RTP of the right type, half are anything at all.
        out += rtspfake::Interleaved(0, i % 2 ? junk : RtpHeader(random() % 2, seq++, time) + junk);
      }
      time += 3600;
    } else {
      // Twenty times the clip's frame rate, the timestamps at that rate.
      const std::string& picture = m_clip.frames[frame++ % m_clip.frames.size()];
      std::vector<std::string> units;
      if ((picture[0] & 0x1F) == 5) units = {m_clip.sps, m_clip.pps};
      units.push_back(picture);
      for (size_t u = 0; u < units.size(); ++u) {
        const std::string& nal = units[u];
        const bool last = u + 1 == units.size();
        if (nal.size() <= 1400) {
          out += rtspfake::Interleaved(0, RtpHeader(last, seq++, time) + nal);
          continue;
        }
        for (size_t at = 1; at < nal.size(); at += 1400) {
          const bool end = at + 1400 >= nal.size();
          std::string fu(2, '\0');
          fu[0] = static_cast<char>((nal[0] & 0xE0) | 28);
          fu[1] = static_cast<char>((at == 1 ? 0x80 : 0) | (end ? 0x40 : 0) | (nal[0] & 0x1F));
          out += rtspfake::Interleaved(0, RtpHeader(last && end, seq++, time) + fu + nal.substr(at, 1400));
        }
      }
      time += 90000 / (m_clip.fps * 20);
    }
    if (!conn.Send(out)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(m_kind == kGarbage ? 40 : 1000 / (m_clip.fps * 20)));
  }
}

}  // namespace rectest
