#include "LiveViewers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "BenchProcess.h"
#include "BenchSocket.h"
#include "FrameStamp.h"

namespace {

constexpr size_t kCapture = 256;  // the head of each packet kept for the stamp search
constexpr size_t kReadChunk = 256 * 1024;
constexpr uint32_t kQvspAnswer = 0xFFFFFFFF;  // what the live-view client answers
constexpr uint16_t kQvspHeaderPacket = 128;
constexpr long long kKeepAliveNs = 20LL * 1000000000;

struct Sample {
  long long fedNs;
  long long arrivalNs;
};

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

double Percentile(std::vector<double>& v, double q) {
  if (v.empty()) return 0;
  size_t i = std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
  return v[i];
}

}  // namespace

// A viewer's stream: packets are read as a byte machine, so a frame of any
// size passes without being held; only its head is kept for the stamp.
struct CLiveViewers::Viewer {
  int camera = 0;
  int fd = -1;
  bool opened = false;
  bool ended = false;
  // The machine: a packet head being gathered, then its body.
  enum State { kHead, kBody, kText } state = kHead;
  uint8_t head[32];
  size_t headHave = 0, headNeed = 0;
  size_t bodyLeft = 0;
  uint8_t capture[kCapture];
  size_t captureHave = 0;
  bool isMedia = false;  // the body is a frame (QVSP) or an RTP packet of channel 0 (RTSP)
  std::string text;      // an RTSP reply in the stream
  // RTSP: the stamp of the frame whose packets are arriving.
  bool pending = false;
  FrameStamp pendingStamp;
  std::string url, session;
  int cseq = 10;
  long long nextKeepAliveNs = 0;
  std::vector<Sample> samples;
};

CLiveViewers::CLiveViewers(const Options& o) : m_o(o) {
  for (int c = 0; c < o.cameras; ++c) {
    for (int v = 0; v < o.viewersPerCamera; ++v) {
      m_viewers.emplace_back(new Viewer);
      m_viewers.back()->camera = c;
      m_viewers.back()->samples.reserve(4096);
    }
  }
}

CLiveViewers::~CLiveViewers() {
  Stop();
  for (auto& v : m_viewers) {
    if (v->fd >= 0) close(v->fd);
  }
}

void CLiveViewers::Start() {
  m_opening = m_o.threads;
  for (int i = 0; i < m_o.threads; ++i) m_threads.emplace_back(&CLiveViewers::Worker, this, i);
}

int CLiveViewers::WaitOpened() {
  while (m_opening > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return m_failed;
}

void CLiveViewers::Stop() {
  m_stop = true;
  for (std::thread& t : m_threads) t.join();
  m_threads.clear();
}

namespace {

// Opens a QVSP 2.0 stream the way the live-view client does: SETUP on the
// connection that becomes the media stream, PLAY on another.
bool OpenQvsp(CLiveViewers::Viewer& v, int port, unsigned long userSession) {
  const std::string uri = "qvsp://127.0.0.1/live#" + std::to_string(10000 + v.camera) + "_Original";
  v.fd = ConnectLoopback(port);
  if (v.fd < 0) return false;
  std::string reply, rest;
  if (!SendAll(v.fd, "SETUP " + uri + " QVSP/2.0\r\nCSeq: 2\r\nTransport: TCP\r\nUser-Session-No: " +
                         std::to_string(userSession) + "\r\n\r\n") ||
      !ReadReply(v.fd, &reply, &rest) || ReplyCode(reply) != 200) {
    return false;
  }
  const std::string session = HeaderValue(reply, "Session");
  int play = ConnectLoopback(port);
  if (play < 0) return false;
  std::string playReply, playRest;
  const bool ok = SendAll(play, "PLAY " + uri + " QVSP/2.0\r\nCSeq: 3\r\nSession: " + session + "\r\n\r\n") &&
                  ReadReply(play, &playReply, &playRest) && ReplyCode(playReply) == 200;
  close(play);
  return ok;
}

// DESCRIBE, SETUP of the first track over interleaved TCP, PLAY; the bytes
// that came behind PLAY's reply go to *rest.
bool OpenRtsp(CLiveViewers::Viewer& v, int port, std::string* rest) {
  v.url = "rtsp://127.0.0.1:" + std::to_string(port) + "/cam" + std::to_string(v.camera);
  v.fd = ConnectLoopback(port);
  return v.fd >= 0 && PlayRtsp(v.fd, v.url, "RTP/AVP/TCP;unicast;interleaved=0-1", &v.session, rest);
}

// A whole packet's body arrived.
void PacketDone(CLiveViewers::Viewer& v, bool qvsp, long long now) {
  if (qvsp) {
    const uint16_t type = static_cast<uint16_t>(v.head[4 + 18] | v.head[4 + 19] << 8);
    FrameStamp s;
    if (type != kQvspHeaderPacket && FindStamp(v.capture, v.captureHave, kCapture, &s)) {
      v.samples.push_back(Sample{s.fedNs, now});
    }
    if (send(v.fd, &kQvspAnswer, 4, MSG_NOSIGNAL | MSG_DONTWAIT) != 4) v.ended = true;
    return;
  }
  if (!v.isMedia || v.captureHave < 12) return;
  FrameStamp s;
  if (FindStamp(v.capture + 12, v.captureHave - 12, kCapture, &s)) {
    v.pending = true;
    v.pendingStamp = s;
  }
  if ((v.capture[1] & 0x80) && v.pending) {  // the marker: the frame's last packet
    v.samples.push_back(Sample{v.pendingStamp.fedNs, now});
    v.pending = false;
  }
}

// Runs the viewer's machine over newly read bytes.
void Feed(CLiveViewers::Viewer& v, bool qvsp, const uint8_t* data, size_t n, long long now) {
  while (n > 0) {
    if (v.state == CLiveViewers::Viewer::kText) {
      v.text.append(reinterpret_cast<const char*>(data), 1);
      ++data;
      --n;
      size_t end = v.text.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      size_t cl = v.text.find("Content-Length:");
      v.bodyLeft = cl == std::string::npos ? 0 : std::strtoul(v.text.c_str() + cl + 15, nullptr, 10);
      v.text.clear();
      v.isMedia = false;
      v.captureHave = 0;
      v.state = v.bodyLeft ? CLiveViewers::Viewer::kBody : CLiveViewers::Viewer::kHead;
      v.headHave = 0;
      continue;
    }
    if (v.state == CLiveViewers::Viewer::kHead) {
      if (v.headHave == 0) {
        if (!qvsp && data[0] != '$') {
          v.state = CLiveViewers::Viewer::kText;
          continue;
        }
        v.headNeed = qvsp ? 32 : 4;
      }
      size_t take = std::min(n, v.headNeed - v.headHave);
      memcpy(v.head + v.headHave, data, take);
      v.headHave += take;
      data += take;
      n -= take;
      if (v.headHave < v.headNeed) continue;
      v.headHave = 0;
      v.captureHave = 0;
      if (qvsp) {
        v.bodyLeft = Le32(v.head + 4 + 4);
        v.isMedia = true;
      } else {
        v.bodyLeft = static_cast<size_t>(v.head[2] << 8 | v.head[3]);
        v.isMedia = v.head[1] == 0;
      }
      v.state = CLiveViewers::Viewer::kBody;
      if (v.bodyLeft == 0) {
        PacketDone(v, qvsp, now);
        v.state = CLiveViewers::Viewer::kHead;
      }
      continue;
    }
    size_t take = std::min(n, v.bodyLeft);
    if (v.captureHave < kCapture) {
      size_t keep = std::min(take, kCapture - v.captureHave);
      memcpy(v.capture + v.captureHave, data, keep);
      v.captureHave += keep;
    }
    data += take;
    n -= take;
    v.bodyLeft -= take;
    if (v.bodyLeft == 0) {
      if (v.isMedia) PacketDone(v, qvsp, now);
      v.state = CLiveViewers::Viewer::kHead;
    }
  }
}

}  // namespace

void CLiveViewers::Worker(int index) {
  const bool qvsp = m_o.protocol == kQvsp;
  std::vector<Viewer*> mine;
  for (size_t i = static_cast<size_t>(index); i < m_viewers.size(); i += static_cast<size_t>(m_o.threads)) {
    mine.push_back(m_viewers[i].get());
  }
  int ep = epoll_create1(EPOLL_CLOEXEC);
  for (Viewer* v : mine) {
    std::string rest;
    bool opened = false;
    // A loaded machine may miss a reply's wait; a viewer tries three times.
    for (int attempt = 0; attempt < 3 && !opened && !m_stop; ++attempt) {
      if (v->fd >= 0) close(v->fd);
      v->fd = -1;
      rest.clear();
      opened = qvsp ? OpenQvsp(*v, m_o.port, m_o.userSession) : OpenRtsp(*v, m_o.port, &rest);
    }
    if (!opened) {
      ++m_failed;
      v->ended = true;
      continue;
    }
    v->opened = true;
    fcntl(v->fd, F_SETFL, fcntl(v->fd, F_GETFL) | O_NONBLOCK);
    v->nextKeepAliveNs = WallNs() + kKeepAliveNs;
    if (!rest.empty()) Feed(*v, qvsp, reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), WallNs());
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.ptr = v;
    epoll_ctl(ep, EPOLL_CTL_ADD, v->fd, &e);
  }
  --m_opening;

  std::vector<uint8_t> chunk(kReadChunk);
  epoll_event events[64];
  long long lastKeepAliveCheck = WallNs();
  while (!m_stop) {
    int n = epoll_wait(ep, events, 64, 100);
    for (int i = 0; i < n; ++i) {
      Viewer* v = static_cast<Viewer*>(events[i].data.ptr);
      ssize_t got = recv(v->fd, chunk.data(), chunk.size(), 0);
      if (got <= 0) {
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        v->ended = true;
        epoll_ctl(ep, EPOLL_CTL_DEL, v->fd, nullptr);
        continue;
      }
      Feed(*v, qvsp, chunk.data(), static_cast<size_t>(got), WallNs());
    }
    const long long now = WallNs();
    if (!qvsp && now - lastKeepAliveCheck > 1000000000LL) {
      lastKeepAliveCheck = now;
      for (Viewer* v : mine) {
        if (v->ended || now < v->nextKeepAliveNs) continue;
        v->nextKeepAliveNs = now + kKeepAliveNs;
        const std::string ka = "GET_PARAMETER " + v->url + " RTSP/1.0\r\nCSeq: " + std::to_string(++v->cseq) +
                               "\r\nSession: " + v->session + "\r\n\r\n";
        send(v->fd, ka.data(), ka.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    }
  }
  close(ep);
}

CLiveViewers::Summary CLiveViewers::Summarise(long long fromNs, long long toNs) const {
  Summary s;
  s.failed = m_failed;
  s.perCamera.assign(static_cast<size_t>(m_o.cameras), 0);
  std::vector<double> all;
  for (size_t i = 0; i < m_viewers.size(); ++i) {
    const Viewer& v = *m_viewers[i];
    if (v.ended && v.opened) ++s.dropped;
    std::vector<double> lags;
    for (const Sample& x : v.samples) {
      if (x.fedNs < fromNs || x.fedNs >= toNs) continue;
      lags.push_back((x.arrivalNs - x.fedNs) / 1e6);
    }
    s.perCamera[static_cast<size_t>(v.camera)] += static_cast<long long>(lags.size());
    s.frames += static_cast<long long>(lags.size());
    all.insert(all.end(), lags.begin(), lags.end());
    if (lags.empty()) continue;
    const double p99 = Percentile(lags, 0.99);
    const double max = *std::max_element(lags.begin(), lags.end());
    if (s.worstViewer < 0 || p99 > s.worstP99Ms) {
      s.worstViewer = static_cast<int>(i);
      s.worstP99Ms = p99;
      s.worstMaxMs = max;
      s.worstFrames = static_cast<long long>(lags.size());
    }
  }
  if (!all.empty()) {
    s.maxMs = *std::max_element(all.begin(), all.end());
    s.p50Ms = Percentile(all, 0.50);
    s.p99Ms = Percentile(all, 0.99);
  }
  return s;
}
