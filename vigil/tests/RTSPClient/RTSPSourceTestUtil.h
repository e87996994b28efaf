// Helpers of the RTSP stream source tests: a frame log fed by the source's
// callback, and a scripted camera that answers a whole session and sends
// media after PLAY (interleaved, or over UDP to the client's ports).
#pragma once

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RTSPClientFakeServer.h"
#include "RTSPClientGstServer.h"
#include "RtspTestUtil.h"
#include "RTSPClient/liveMedia/RTSPCommon.h"
#include "base/Types.h"
#include "support/TestRoot.h"

namespace sourcetest {

using rtsptest::Bytes;
using rtsptest::Cat;
using rtsptest::Prefixed;

struct Frame {
  Bytes data;
  BOOL audio;
};

// What a source's callbacks delivered, readable from the test thread.
class FrameLog {
 public:
  static void OnFrame(BYTE* data, int length, BOOL audio, DWORD, LPVOID user) {
    FrameLog* self = static_cast<FrameLog*>(user);
    std::lock_guard<std::mutex> lock(self->m_lock);
    self->m_frames.push_back({Bytes(data, data + length), audio});
    self->m_changed.notify_all();
  }
  bool WaitFor(size_t n, int timeoutMs = 3000) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_frames.size() >= n; });
  }
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frames;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frames.size();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Frame> m_frames;
};

inline std::string Base64(const Bytes& b) { return base64Encode(reinterpret_cast<const char*>(b.data()), b.size()); }

// One media section of the camera's SDP.
struct Media {
  std::string medium;  // "video", "audio", ...
  int pt;
  std::string rtpmap;  // "H264/90000"; empty for a static type
  std::string fmtp;
  std::string control;
};

inline std::string MakeSdp(const std::vector<Media>& media) {
  std::string sdp = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=test\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n";
  for (const Media& m : media) {
    sdp += "m=" + m.medium + " 0 RTP/AVP " + std::to_string(m.pt) + "\r\n";
    if (!m.rtpmap.empty()) sdp += "a=rtpmap:" + std::to_string(m.pt) + " " + m.rtpmap + "\r\n";
    if (!m.fmtp.empty()) sdp += "a=fmtp:" + std::to_string(m.pt) + " " + m.fmtp + "\r\n";
    sdp += "a=control:" + m.control + "\r\n";
  }
  return sdp;
}

// A camera on 127.0.0.1 that answers OPTIONS, DESCRIBE, SETUP, PLAY,
// GET_PARAMETER and TEARDOWN of one connection, and right after a 200 to
// PLAY sends `media` (RTP packets for the n-th SETUP, in order). Every
// request is kept.
class FakeCamera {
 public:
  struct Packet {
    int setup;  // which SETUP (0, 1, ...) the packet belongs to
    Bytes rtp;
    bool rtcp = false;  // sent on the RTCP channel (interleaved only)
  };

  std::string sdp;
  std::string playStatus = "200 OK";
  std::vector<Packet> media;
  // Closes the connection right after the media (a camera that goes away).
  bool closeAfterMedia = false;
  // Interleaved media goes out one byte per write, this far apart (< 0: each
  // packet in one write).
  int trickleGapUs = -1;
  // The first packet goes out ahead of the PLAY reply, as from a camera
  // whose stream starts before it answers (interleaved only).
  bool firstPacketBeforePlayReply = false;

  FakeCamera() = default;
  ~FakeCamera() {
    m_done = true;
    m_server.Join();
  }

  std::string Url(const std::string& path = "/stream") const { return m_server.Url(path); }
  uint16_t Port() const { return m_server.Port(); }

  void Start() {
    m_server.Run([this](rtspfake::Server& s) { Script(s); });
  }
  // Ends the script (it also ends after TEARDOWN).
  void Finish() {
    m_done = true;
    m_server.Join();
  }

  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
  }
  std::vector<std::string> Methods() {
    std::vector<std::string> out;
    for (const std::string& r : Requests()) out.push_back(r.substr(0, r.find(' ')));
    return out;
  }
  // Waits until a request of method came; true when it did.
  bool WaitForMethod(const std::string& method, int timeoutMs = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      for (const std::string& m : Methods()) {
        if (m == method) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  void Script(rtspfake::Server& s) {
    rtspfake::Conn c = s.Accept(5000);
    if (!c.ok()) return;
    rtsptest::UdpPeer udp;
    std::vector<std::pair<bool, int>> setups;  // interleaved?, channel or client port
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!m_done && std::chrono::steady_clock::now() < deadline) {
      std::string req = c.ReadRequest(50);
      if (req.empty()) continue;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests.push_back(req);
      }
      std::string method = req.substr(0, req.find(' '));
      const std::string session = "Session: 4F3E2D1C;timeout=60\r\n";
      if (method == "OPTIONS") {
        c.Send(rtspfake::Reply(req, "200 OK", "Public: DESCRIBE, SETUP, TEARDOWN, PLAY, OPTIONS, GET_PARAMETER\r\n"));
      } else if (method == "DESCRIBE") {
        c.Send(rtspfake::Reply(req, "200 OK", "Content-Type: application/sdp\r\n", sdp));
      } else if (method == "SETUP") {
        std::string transport = rtspfake::Header(req, "Transport");
        size_t il = transport.find("interleaved=");
        size_t cp = transport.find("client_port=");
        if (il != std::string::npos) {
          setups.push_back({true, atoi(transport.c_str() + il + 12)});
          c.Send(rtspfake::Reply(req, "200 OK", session + "Transport: " + transport + "\r\n"));
        } else {
          int port = cp != std::string::npos ? atoi(transport.c_str() + cp + 12) : 0;
          setups.push_back({false, port});
          c.Send(rtspfake::Reply(req, "200 OK",
                                 session + "Transport: RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" +
                                     std::to_string(port + 1) + ";server_port=" + std::to_string(udp.Port()) + "-" +
                                     std::to_string(udp.Port() + 1) + "\r\n"));
        }
      } else if (method == "PLAY") {
        size_t first = 0;
        if (firstPacketBeforePlayReply && !media.empty() && media[0].setup < static_cast<int>(setups.size()) &&
            setups[media[0].setup].first) {
          const Packet& p = media[0];
          c.SendPacket(static_cast<unsigned char>(setups[p.setup].second + (p.rtcp ? 1 : 0)),
                       std::string(p.rtp.begin(), p.rtp.end()));
          first = 1;
        }
        c.Send(rtspfake::Reply(req, playStatus, session));
        if (playStatus.compare(0, 3, "200") != 0) continue;
        for (size_t i = first; i < media.size(); ++i) {
          const Packet& p = media[i];
          if (p.setup >= static_cast<int>(setups.size())) continue;
          if (setups[p.setup].first && trickleGapUs >= 0) {
            std::string frame =
                rtspfake::Interleaved(static_cast<unsigned char>(setups[p.setup].second + (p.rtcp ? 1 : 0)),
                                      std::string(p.rtp.begin(), p.rtp.end()));
            for (char byte : frame) {
              if (m_done) return;
              c.Send(std::string(1, byte));
              std::this_thread::sleep_for(std::chrono::microseconds(trickleGapUs));
            }
          } else if (setups[p.setup].first) {
            c.SendPacket(static_cast<unsigned char>(setups[p.setup].second + (p.rtcp ? 1 : 0)),
                         std::string(p.rtp.begin(), p.rtp.end()));
          } else {
            udp.Send(static_cast<uint16_t>(setups[p.setup].second), p.rtp);
          }
        }
        if (closeAfterMedia) {
          c.Close();
          return;
        }
      } else if (method == "TEARDOWN") {
        c.Send(rtspfake::Reply(req, "200 OK", session));
        c.WaitClosed(2000);
        return;
      } else {
        c.Send(rtspfake::Reply(req, "200 OK", session));
      }
    }
  }

  rtspfake::Server m_server;
  std::atomic<bool> m_done{false};
  std::mutex m_lock;
  std::vector<std::string> m_requests;
};

// RTP packets carrying one H.264 unit each (single NAL unit packets).
inline std::vector<FakeCamera::Packet> H264Packets(int setup, const std::vector<Bytes>& units, uint16_t seq = 100,
                                                   unsigned char pt = 96) {
  std::vector<FakeCamera::Packet> out;
  for (const Bytes& u : units) {
    rtsptest::RtpSpec spec;
    spec.pt = pt;
    spec.seq = seq++;
    spec.ts = 3000u * seq;
    spec.marker = true;
    out.push_back({setup, rtsptest::BuildRtp(spec, u), false});
  }
  return out;
}

// Threads of this process.
inline int ThreadCount() {
  // ThreadSanitizer starts a thread of its own with the process's first
  // thread; one started and joined here keeps it out of the differences.
  static const bool warm = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warm;
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// The thread count once it reaches expected, waiting up to half a second: a
// joined thread can stay listed in /proc for a moment after the join returns.
inline int SettledThreadCount(int expected) {
  int n = ThreadCount();
  for (int i = 0; i < 50 && n != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = ThreadCount();
  }
  return n;
}

// True when the GStreamer RTSP server of the tools can run and ffmpeg is there.
inline bool HaveGstPeers() { return vigiltest::HaveTool("ffmpeg") && rtspgst::Available(); }

// The NAL units of the slices (types 1 and 5) in Annex B data.
inline std::vector<Bytes> Slices(const Bytes& annexB) {
  std::vector<Bytes> out;
  for (Bytes& u : rtsptest::SplitAnnexB(annexB)) {
    if (!u.empty() && ((u[0] & 0x1F) == 1 || (u[0] & 0x1F) == 5)) out.push_back(std::move(u));
  }
  return out;
}

}  // namespace sourcetest
