// The UDP personality of the kit's fake camera: "/nvc-cgi/admin/param.cgi"
// and "param.fcgi" answer "action=list&group=<group>" with the lines stored
// for the group (404 without) and "action=update" with "OK";
// "/nvc-cgi/ptz/ptz2.fcgi" answers "OK"; "/nvc-cgi/viewer/avstream.cgi"
// pushes the queued metadata lines (binary frames cut into CR LF lines);
// "/nvc-cgi/operator/snapshot.fcgi" answers JPEG pictures of a set size,
// with or without their length. Strict: only the cameras' own request
// texts are served.
//
// Thread-safe as CFakeCamera.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace udptest {

using camkittest::FakeRequest;

// One metadata frame: a leading part of lead bytes (its length in byte 0,
// the mark A9 CA at 4 and 5), then the packet of payload + 32 bytes: 0x20,
// the kind at 4, the payload length at 12 (little-endian), the bit-array
// size at 40 and size - 4 bit bytes from 64, all set to bits.
inline std::string MetaFrame(char kind, int size, char bits, int payload = -1, int lead = 32) {
  if (payload < 0) payload = size + 40;
  std::string frame(static_cast<size_t>(lead + payload + 32), 'x');
  frame[0] = static_cast<char>(lead);
  frame[4] = static_cast<char>(0xA9);
  frame[5] = static_cast<char>(0xCA);
  std::string packet(static_cast<size_t>(payload + 32), 'x');
  packet[0] = 0x20;
  packet[4] = kind;
  packet[12] = static_cast<char>(payload & 0xFF);
  packet[13] = static_cast<char>(payload >> 8);
  packet[40] = static_cast<char>(size);
  for (int i = 64; i < 64 + size - 4 && i < static_cast<int>(packet.size()); ++i) packet[static_cast<size_t>(i)] = bits;
  frame.replace(static_cast<size_t>(lead), packet.size(), packet);
  return frame;
}

class CUDPFakeCamera : public camkittest::CFakeCamera {
 public:
  CUDPFakeCamera() {
    auto answer = [this](const FakeRequest& r) {
      std::lock_guard<std::mutex> lock(m_groupMutex);
      if (r.query.find("action=update") != std::string::npos) return camkittest::HttpAnswer(200, "OK", "OK\r\n");
      const size_t at = r.query.find("group=");
      const auto it = at == std::string::npos ? m_groups.end() : m_groups.find(r.query.substr(at + 6));
      if (it == m_groups.end()) return camkittest::HttpAnswer(404, "Not Found", "");
      return camkittest::HttpAnswer(200, "OK", it->second);
    };
    Answer("/nvc-cgi/admin/param.cgi", answer);
    Answer("/nvc-cgi/admin/param.fcgi", answer);
    Answer("/nvc-cgi/ptz/ptz2.fcgi", camkittest::HttpAnswer(200, "OK", "OK\r\n"));
    Snapshots(1000, true);
    Strict();
    Expect("GET /nvc-cgi/admin/param.cgi?action=list&group={Brand|VideoIn.Ch0.resolution}");
    Expect(
        "GET /nvc-cgi/admin/param.fcgi?action=list&group={AudioIn|DIDO|Server|VideoCodec|system.status.videoin.ch0."
        "standard|VideoCodec.Ch0.St0.h264.bitratectrl|VideoCodec.Ch0.St0.mpeg4.bitratectrl}");
    Expect("GET /nvc-cgi/admin/param.cgi?action=update&group=dido.do.ch#&trig={on|off}");
    Expect("GET /nvc-cgi/admin/param.cgi?action=update&group=videocodec.ch0.st0&standard={mpeg4|mjpeg|h264}");
    // Without a bit-rate control answer the quality item is left out.
    Expect(
        "GET /nvc-cgi/admin/param.cgi?action=update&group=videocodec.ch0.st0.{mpeg4|mjpeg|h264}&resolution=*&"
        "maxfps=#{|&bitrate=#|&qvalue=#|&quality=#}");
    Expect("GET /nvc-cgi/admin/param.cgi?action=update&group=videocodec.ch0.st1.mjpeg&resolution=qvga&maxfps=6");
    Expect("GET /nvc-cgi/ptz/ptz2.fcgi?ptzid=1&cpantiltmove={0,50|30,30|50,0|30,-30|0,-50|-30,-30|-50,0|-30,30|0,0}");
    Expect("GET /nvc-cgi/ptz/ptz2.fcgi?ptzid=1&czoommove={-50|50|0}");
    Expect("GET /nvc-cgi/ptz/ptz2.fcgi?ptzid=1&cfocusmove={100|-100|0}");
    Expect("GET /nvc-cgi/ptz/ptz2.fcgi?ptzid=1&{gotodevicepreset|storedevicepreset|removedevicepreset}=#");
    Expect("GET /nvc-cgi/ptz/ptz2.fcgi?ptzid=1&autofocus={0|1}");
    Expect("GET /nvc-cgi/operator/snapshot.fcgi?&resolution=vga");
    Expect("POST /nvc-cgi/viewer/avstream.cgi", {"User-Agent: CLIENT_NVC"}, "streamno=first&streamreq=meta");
  }
  ~CUDPFakeCamera() override { Stop(); }

  void Group(const std::string& group, const std::string& lines) {
    std::lock_guard<std::mutex> lock(m_groupMutex);
    m_groups[group] = lines;
  }
  void DropGroup(const std::string& group) {
    std::lock_guard<std::mutex> lock(m_groupMutex);
    m_groups.erase(group);
  }
  // The groups a connect reads, for an H.264 camera with RTSP on port whose
  // sessions are "first" and "second" and whose audio input is off.
  void ConnectGroups(int rtspPort, const std::string& codec = "h264") {
    Group("Server", "Server.RTSP.S0.port=" + std::to_string(rtspPort) +
                        "\r\nServer.RTSP.S0.RTP0.name=first\r\nServer.RTSP.S0.RTP1.name=second\r\n");
    Group("VideoCodec", "VideoCodec.Ch0.St0.standard=" + codec + "\r\n");
    Group("AudioIn", "AudioIn.Ch0.enable=no\r\nAudioIn.Ch0.adc.codec=ulaw\r\nAudioIn.Ch0.adc.frequency=8000\r\n");
  }
  // Each metadata connection gets the head, then the lines gapMs apart,
  // each followed by CR LF; then it is held open.
  void MetaLines(std::vector<std::string> lines, int gapMs) {
    Stream("/nvc-cgi/viewer/avstream.cgi", [lines, gapMs](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n")) return;
      for (const std::string& l : lines) {
        if (!conn.Send(l + "\r\n") || !conn.Pause(gapMs)) return;
      }
      conn.Pause(60000);
    });
  }
  // Snapshots of size bytes; withLength false leaves "Content-Length:" out.
  void Snapshots(size_t size, bool withLength) {
    std::string picture(size, 'j');
    picture[0] = static_cast<char>(0xFF);
    picture[1] = static_cast<char>(0xD8);
    const std::string head = withLength ? "Content-Length: " + std::to_string(size) + "\r\n" : "";
    Stream("/nvc-cgi/operator/snapshot.fcgi", [picture, head](const FakeRequest&, camkittest::CFakeConn& conn) {
      conn.Send("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n" + head + "\r\n" + picture);
    });
  }
  // The targets of the requests of path, in order.
  std::vector<std::string> Targets(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) out.push_back(r.target);
    return out;
  }

 private:
  std::mutex m_groupMutex;
  std::map<std::string, std::string> m_groups;
};

}  // namespace udptest
