// The Sercomm tests' camera texts and habits: a symbol order of the tests'
// own for the configuration's coding, a configuration to serve coded, the
// MJPEG stream, and a camera on a loopback address of its own whose RTSP
// port 554 is relayed to the GStreamer test server or plays a scripted
// session of G.726 sound (which the test server has no stream of).
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IPCamNAS/Sercomm/SercommIPCamInfo.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/FakeNet.h"

namespace sercommtest {

using camkittest::FakeRequest;

// The tests' own symbol order: the standard symbols turned round, pad last.
inline const char kKeys[] = "/+9876543210zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA=";

inline std::string Encode(const std::string& plain) {
  std::vector<char> out(plain.size() * 2 + 8);
  SercommEncode64(kKeys, plain.c_str(), out.data());
  return out.data();
}

inline const char kConfig[] =
    "[SYSTEM]\r\nhost_name=porch\r\n"
    "[VIDEO]\r\npower_line=60\r\ncolor=1\r\nexposure=3\r\nsharpness=4\r\n"
    "[MPEG4]\r\nresolution=2\r\nquality_type=1\r\nquality_level=4\r\nbit_rate=6\r\nframe_rate=15\r\nbandwidth=0\r\n"
    "[JPEG]\r\nresolution=3\r\nquality_level=2\r\nframe_rate=10\r\nbandwidth=0\r\n"
    "[AUDIO]\r\naudio_in=1\r\nin_volume=5\r\nin_audio_type=0\r\naudio_out=1\r\nout_volume=5\r\nout_audio_type=0\r\n"
    "audio_mode=1\r\noperation_mode=3\r\n";

inline const char kPtz[] =
    "[PTZ]\r\nPtzMode=1\r\nPreset1Name=door\r\nPreset2Name=\r\nPreset3Name=\r\nPreset4Name=\r\nPreset5Name=\r\n"
    "Preset6Name=\r\nPreset7Name=\r\nPreset8Name=\r\nPreset9Name=gate\r\nPtzPanSpeed=5\r\nPtzTiltSpeed=5\r\n";

// One part of the camera's MJPEG stream.
inline std::string MjpegPart(const std::string& body) {
  return "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body + "\r\n";
}

// "/img/video.mjpeg" sends the pictures gapMs apart, over and over with
// repeat, else once and then falls silent.
inline void ServeMjpeg(camkittest::CFakeCamera& cam, const std::vector<std::string>& pictures, int gapMs, bool repeat) {
  cam.Stream(
      "/img/video.mjpeg", [pictures, gapMs, repeat](const camkittest::FakeRequest&, camkittest::CFakeConn& conn) {
        if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=myboundary\r\n\r\n"))
          return;
        do {
          for (const std::string& p : pictures) {
            if (!conn.Send(MjpegPart(p)) || !conn.Pause(gapMs)) return;
          }
        } while (repeat);
        conn.Pause(60000);
      });
}

// A Sercomm camera's web side, strict: only the cameras' own request texts
// are served.
class CSercommFakeCamera : public camkittest::CFakeCamera {
 public:
  CSercommFakeCamera() { ExpectTexts(); }
  CSercommFakeCamera(const std::string& address, int port) : camkittest::CFakeCamera(address, port) { ExpectTexts(); }
  ~CSercommFakeCamera() override { Stop(); }

 private:
  void ExpectTexts() {
    Strict();
    Expect("GET /System.xml?version=1.0&action=login&userName=*&password=*");
    Expect("GET /DeviceBasicInfo.xml?version=1.0&sessionID=*&action=get");
    Expect("GET /{adm/admcfg.cfg|util/query.cgi|img/video.mjpeg|io/query_io.cgi}");
    Expect("GET /io/ioctrl.cgi?output_#=#");
    Expect("GET /adm/set_group.cgi?group=PTZ&Preset#Name=*");
    Expect("GET /adm/set_group.cgi?group=AUDIO&audio_mode={0|1&audio_in=1|1&audio_in=1&operation_mode=3}");
    ExpectWhen([](const FakeRequest& r) {
      const size_t amp = r.query.find('&');
      return r.method == "GET" && r.path == "/adm/set_group.cgi" && amp != std::string::npos &&
             camkittest::RequestMatches("group={MPEG4|JPEG}", r.query.substr(0, amp)) &&
             camkittest::EachPieceMatches(r.query.substr(amp + 1), '&',
                                          {"resolution=#", "frame_rate=#", "quality_level=#", "quality_type=1"});
    });
    Expect("GET /pt/ptctrl.cgi?cmd={R|L|D|U},5,5");
    Expect("GET /pt/ptctrl.cgi?mv={R|L|D|U|UR|UL|DR|DL},5,5");
    Expect("GET /pt/ptctrl.cgi?{cmd=goto_home|mv=H|cmd=zoom_tele&ts=6|cmd=zoom_wide&ts=31}");
    Expect("GET /pt/ptctrl.cgi?position=#,#,10");
    Expect("GET /pt/ptctrl.cgi?preset={move|set|del},#");
    Expect("GET /pt/ptctrl.cgi?{preset=all|cmd=get_preset_list}");
    Expect("GET /pt/ptctrl.cgi?cmd={goto_preset|set_preset},*");
  }
};

// A camera on a loopback address of its own: its web pages, and its RTSP
// port 554 (the driver's address has no port), each connection's first
// line kept. A connection goes on in session (given the request head read
// so far), or is relayed to the GStreamer server on relayPort.
class CRtspCameraSite {
 public:
  typedef std::function<void(camkittest::CFakeConn&, const std::string& head)> Session;
  CRtspCameraSite(const std::string& address, const Session& session)
      : m_cam(address, 0),
        m_rtsp(
            [this, session](camkittest::CFakeConn& conn) {
              std::string head;
              if (!conn.RecvHead(&head, 5000)) return;
              {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lines.push_back(head.substr(0, head.find("\r\n")));
              }
              session(conn, head);
            },
            address.c_str(), 554) {}
  CRtspCameraSite(const std::string& address, int relayPort)
      : CRtspCameraSite(address, [relayPort](camkittest::CFakeConn& conn, const std::string& head) {
          conn.Relay(relayPort, head);
        }) {}
  // On the first loopback address whose port 554 is free; null when none.
  static std::unique_ptr<CRtspCameraSite> Make(const Session& session) {
    return camkittest::OnOwnLoopback<CRtspCameraSite>(
        [session](const std::string& address) { return std::make_unique<CRtspCameraSite>(address, session); },
        [](const CRtspCameraSite& s) { return s.Listening(); });
  }
  static std::unique_ptr<CRtspCameraSite> Make(int relayPort) {
    return Make([relayPort](camkittest::CFakeConn& conn, const std::string& head) { conn.Relay(relayPort, head); });
  }
  bool Listening() const { return m_cam.Listening() && m_rtsp.Port() == 554; }
  CSercommFakeCamera& Cam() { return m_cam; }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  void ClearLines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
  }

 private:
  CSercommFakeCamera m_cam;
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
  camkittest::CFakeTcpServer m_rtsp;  // last: its threads use the members above
};

// The value of a header line of an RTSP request ("" when none).
inline std::string RtspHeader(const std::string& request, const std::string& name) {
  const size_t at = request.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  size_t from = at + name.size() + 3;
  while (from < request.size() && request[from] == ' ') ++from;
  return request.substr(from, request.find("\r\n", from) - from);
}

// One interleaved RTP packet of 20 ms of G.726 sound (payload type 97).
inline std::string G726Packet(int channel, unsigned seq) {
  std::string rtp(12 + 80, '\x55');
  rtp[0] = '\x80';
  rtp[1] = 97;
  rtp[2] = static_cast<char>(seq >> 8);
  rtp[3] = static_cast<char>(seq);
  const unsigned ts = seq * 160;
  for (int i = 0; i < 4; ++i) rtp[4 + i] = static_cast<char>(ts >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) rtp[8 + i] = '\x11';
  std::string frame = "$";
  frame += static_cast<char>(channel);
  frame += static_cast<char>(rtp.size() >> 8);
  frame += static_cast<char>(rtp.size() & 0xFF);
  return frame + rtp;
}

// A camera's RTSP session whose one medium is G.726 sound, named codec in
// its description ("G726-32"): OPTIONS, DESCRIBE, SETUP (interleaved only),
// PLAY, then one 20 ms packet of sound every 20 ms on the channel the SETUP
// asked for, other requests answered, until the connection ends.
inline void G726Session(camkittest::CFakeConn& conn, const std::string& head, const std::string& codec) {
  const std::string sdp =
      "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=Sercomm\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n"
      "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 " +
      codec + "/8000\r\na=control:trackID=1\r\n";
  std::string in = head;
  int channel = -1;
  bool playing = false;
  unsigned seq = 0;
  for (;;) {
    size_t end;
    while ((end = in.find("\r\n\r\n")) != std::string::npos) {
      const std::string request = in.substr(0, end + 2);
      const size_t body = static_cast<size_t>(atoi(RtspHeader(request, "Content-Length").c_str()));
      if (in.size() < end + 4 + body) break;
      in.erase(0, end + 4 + body);
      const std::string method = request.substr(0, request.find(' '));
      std::string reply = "RTSP/1.0 200 OK\r\nCSeq: " + RtspHeader(request, "CSeq") + "\r\n";
      std::string content;
      if (method == "OPTIONS") {
        reply += "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER\r\n";
      } else if (method == "DESCRIBE") {
        reply += "Content-Type: application/sdp\r\n";
        content = sdp;
      } else if (method == "SETUP") {
        const std::string transport = RtspHeader(request, "Transport");
        const size_t il = transport.find("interleaved=");
        if (il == std::string::npos) {
          reply = "RTSP/1.0 461 Unsupported Transport\r\nCSeq: " + RtspHeader(request, "CSeq") + "\r\n";
        } else {
          channel = atoi(transport.c_str() + il + 12);
          reply += "Session: 5A5A;timeout=60\r\nTransport: " + transport + "\r\n";
        }
      } else if (method == "PLAY") {
        reply += "Session: 5A5A\r\n";
        playing = channel >= 0;
      } else {
        reply += "Session: 5A5A\r\n";
      }
      reply += "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content;
      if (!conn.Send(reply)) return;
    }
    if (playing && !conn.Send(G726Packet(channel, seq++))) return;
    if (conn.RecvAvailable(&in, 4096, 20) < 0) return;
  }
}

}  // namespace sercommtest
