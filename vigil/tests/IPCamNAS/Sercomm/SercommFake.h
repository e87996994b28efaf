// The Sercomm tests' camera texts and habits: a symbol order of the tests'
// own for the configuration's coding, a configuration to serve coded, the
// MJPEG stream, and a camera on a loopback address of its own whose RTSP
// port 554 is relayed to the GStreamer test server.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IPCamNAS/Sercomm/SercommIPCamInfo.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/FakeNet.h"

namespace sercommtest {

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
inline void ServeMjpeg(camkittest::CFakeCamera& cam, const std::vector<std::string>& pictures, int gapMs,
                       bool repeat) {
  cam.Stream("/img/video.mjpeg", [pictures, gapMs, repeat](const camkittest::FakeRequest&,
                                                           camkittest::CFakeConn& conn) {
    if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=myboundary\r\n\r\n")) return;
    do {
      for (const std::string& p : pictures) {
        if (!conn.Send(MjpegPart(p)) || !conn.Pause(gapMs)) return;
      }
    } while (repeat);
    conn.Pause(60000);
  });
}

// A camera on a loopback address of its own: its web pages, and its RTSP
// port 554 (the driver's address has no port) relayed to the GStreamer
// server, each connection's first line kept.
class CRtspCameraSite {
 public:
  CRtspCameraSite(const std::string& address, int relayPort)
      : m_cam(address, 0),
        m_rtsp(
            [this, relayPort](camkittest::CFakeConn& conn) {
              std::string head;
              if (!conn.RecvHead(&head, 5000)) return;
              {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lines.push_back(head.substr(0, head.find("\r\n")));
              }
              conn.Relay(relayPort, head);
            },
            address.c_str(), 554) {}
  // On the first loopback address whose port 554 is free; null when none.
  static std::unique_ptr<CRtspCameraSite> Make(int relayPort) {
    return camkittest::OnOwnLoopback<CRtspCameraSite>(
        [relayPort](const std::string& address) { return std::make_unique<CRtspCameraSite>(address, relayPort); },
        [](const CRtspCameraSite& s) { return s.Listening(); });
  }
  bool Listening() const { return m_cam.Listening() && m_rtsp.Port() == 554; }
  camkittest::CFakeCamera& Cam() { return m_cam; }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  void ClearLines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
  }

 private:
  camkittest::CFakeCamera m_cam;
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
  camkittest::CFakeTcpServer m_rtsp;  // last: its threads use the members above
};

}  // namespace sercommtest
