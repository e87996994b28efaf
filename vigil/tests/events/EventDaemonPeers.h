// Peers of the daemon tests of the event engine, all on loopback: a fake
// 6000-series camera fed by the test (motion flag and input bits in its
// frames), a relay that keeps a camera's address while the camera behind it
// is replaced, a viewer's push channel, a central client, a live stream's
// status tags, and what /proc and the record store say of the daemon.
//
// Not thread-safe: each object is driven from the test's thread (the
// camera's feeder and the stream's reader are threads of their own).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Mutex.h"
#include "IPCamNAS/Vivotek/Vivo6000Fake.h"
#include "core/UserAccount.h"
#include "record/RecordingHelper.h"
#include "servers/RTPSender.h"
#include "support/QvspTestClient.h"
#include "support/TestRoot.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/FakeNet.h"
#include "../base/NetTestPeer.h"

namespace eventdaemontest {

using Clock = std::chrono::steady_clock;

inline std::string Scrambled(const std::string& password) {
  std::string s = password;
  CUserAccount::Crypt(&s[0], static_cast<DWORD>(s.size()), nullptr, 0);
  return s;
}

inline bool WaitUntil(const std::function<bool()>& cond, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (cond()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// A 6000-series camera streaming as long as the test feeds it: a picture
// every 40 ms whose user data carries the motion flag and whose header
// carries the input bits the test sets.
class FedCamera {
 public:
  FedCamera() : m_camera(Script()) {
    m_camera.Page("/cgi-bin/sysinfo.cgi", camkittest::HttpAnswer(200, "OK", "Model=IP6124-VVTK-0100a\r\n"));
    m_camera.Page("/cgi-bin/admin/getparam.cgi?video_codectype",
                  camkittest::HttpAnswer(200, "OK", "video_codectype='0'\r\n"));
    m_thread = std::thread([this] {
      for (int i = 1; !m_stop.load(); ++i) {
        if (m_feed.load()) m_camera.Push(Picture(i, m_motion.load(), m_inputs.load()));
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
      }
    });
  }
  ~FedCamera() {
    m_stop = true;
    m_thread.join();
  }
  int Port() const { return m_camera.Port(); }
  // Its output requests are answered after ms, as a camera slow on them.
  void SlowOutputs(int ms) { m_camera.Page("/cgi-bin/setdo.cgi", camkittest::HttpAnswer(200, "OK", ""), ms); }
  // From now on its output requests get status, after ms.
  void AnswerOutputs(int status, int ms) {
    m_camera.Page("/cgi-bin/setdo.cgi", camkittest::HttpAnswer(status, status == 200 ? "OK" : "Server Error", ""), ms);
  }
  // Its output requests so far (those whose query starts with query).
  size_t OutputRequests(const std::string& query = "") const {
    return m_camera.PageRequests("/cgi-bin/setdo.cgi" + query);
  }
  // Off: the camera goes silent, as one that lost its network does.
  void Feed(bool on) { m_feed = on; }
  void Motion(bool on) { m_motion = on; }
  void Inputs(int bits) { m_inputs = bits; }

 private:
  static vivotest::Vivo6000Script Script() {
    vivotest::Vivo6000Script s;
    s.accept = "video/mp4v,";
    s.media = Picture(0, false, 0);
    return s;
  }
  static std::string Picture(int i, bool motion, int inputs) {
    using namespace camkittest;
    const std::string user = motion ? std::string("\xC0\0\0\0", 4) : std::string(4, '\0');
    // 1.5 kB pictures: the record files' 64 KiB writes come every two seconds.
    const std::string bits = AsString(i % 10 == 0 ? Cat({Mpeg4Header(), Mpeg4Vop(0, 1500, i)}) : Mpeg4Vop(1, 1500, i));
    return vivotest::Packet6000(2, 0, vivotest::Frame6000("MP4V", bits, user, inputs));
  }

  vivotest::CVivo6000Fake m_camera;
  std::atomic<bool> m_stop{false}, m_feed{true}, m_motion{false};
  std::atomic<int> m_inputs{0};
  std::thread m_thread;
};

// The camera's address as the daemon knows it: each connection is relayed
// to whichever fake camera stands behind it now, so a camera can come back
// at the same address as a fresh one.
class CameraAddress {
 public:
  CameraAddress() : m_server([this](camkittest::CFakeConn& c) { c.Relay(m_target.load(), ""); }) {}
  int Port() const { return m_server.Port(); }
  void Behind(int port) { m_target = port; }

 private:
  std::atomic<int> m_target{0};
  camkittest::CFakeTcpServer m_server;  // last: its threads read m_target
};

// A push channel of the live server: the login connection of a viewer that
// asked for a text session.
class Viewer {
 public:
  explicit Viewer(int port) : m_client(port) {
    m_client.Send(vigiltest::QvspRequestText("USERLOGIN", "qvsp://127.0.0.1/", "QVSP/1.0", 1,
                                             "Username: viewer\r\nPassword-Length: 6\r\nHasTextSession: 1\r\n") +
                  Scrambled("secret"));
    m_ok = m_client.ReadReply(5000).code == 200;
  }
  bool Ok() const { return m_ok; }
  // Reads pushes until an EVENTACTIONINFO with this body came; false after ms.
  bool WaitEvent(const std::string& body, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      vigiltest::QvspReply r = m_client.ReadReply(200);
      if (!r.ok) continue;
      if (r.raw.compare(0, 15, "EVENTACTIONINFO") == 0) m_events.push_back(r.body);
      if (r.raw.compare(0, 15, "EVENTACTIONINFO") == 0 && r.body == body) return true;
    }
    return false;
  }
  // Every event body read so far.
  const std::vector<std::string>& Events() const { return m_events; }

 private:
  vigiltest::CQvspClient m_client;
  bool m_ok = false;
  std::vector<std::string> m_events;
};

// A logged-in client of the central-management service.
class Central {
 public:
  explicit Central(int port) {
    for (int waited = 0; m_fd < 0 && waited < 5000; waited += 50) {
      m_fd = nettest::ConnectLoopback(port);
      if (m_fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (m_fd < 0) return;
    nettest::SendAll(m_fd, "USERLOGIN QVEN/1.0\r\nUsername: admin\r\nPassword-Length: 6\r\n\r\n" + Scrambled("secret"));
    m_ok = ReadUntil("\r\n\r\n", 5000) && m_got.compare(0, 17, "QVEN/1.0 200 OK\r\n") == 0;
    m_got.clear();
    // The session is listed once the reply has gone out.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ~Central() {
    if (m_fd >= 0) close(m_fd);
  }
  bool Ok() const { return m_ok; }
  // Reads until text has come; false after ms.
  bool ReadUntil(const std::string& text, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (m_got.find(text) == std::string::npos) {
      if (Clock::now() > end || !ReadSome(50)) return m_got.find(text) != std::string::npos;
    }
    return true;
  }
  // Reads until part has come n times; false after ms.
  bool WaitCount(const std::string& part, size_t n, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Count(m_got, part) < n) {
      if (Clock::now() > end || !ReadSome(50)) return Count(m_got, part) >= n;
    }
    return true;
  }
  const std::string& Got() const { return m_got; }

 private:
  // What came within ms (nothing is no fault); false when the connection ended.
  bool ReadSome(int ms) {
    if (!nettest::WaitReadable(m_fd, ms)) return true;
    char buf[4096];
    const ssize_t n = read(m_fd, buf, sizeof(buf));
    if (n <= 0) return false;
    m_got.append(buf, static_cast<size_t>(n));
    return true;
  }

  int m_fd = -1;
  bool m_ok = false;
  std::string m_got;
};

// A live stream of channel 0 whose reader keeps each packet's status tag.
class LiveTags {
 public:
  LiveTags(int port, unsigned long session) {
    m_stream = vigiltest::OpenQvspStream(port, "QVSP/1.0", "0", session);
    m_opened = m_stream.media && m_stream.play.code == 200;
    if (!m_opened) return;
    m_reader = std::thread([this] {
      vigiltest::CQvspClient& c = *m_stream.media;
      c.Answer(QVSP_ANSWER_STOP);
      vigiltest::QvspMediaPacket p;
      while (!m_stop) {
        if (!c.ReadMedia(false, p, 200) || p.bytes.size() < 12) continue;
        CMutexLock g(m_mutex);
        m_tags.push_back(p.bytes[1]);
      }
    });
  }
  ~LiveTags() {
    m_stop = true;
    if (m_reader.joinable()) m_reader.join();
  }
  bool Opened() const { return m_opened; }
  // The tags of the packets that come within ms from now.
  std::vector<unsigned char> Next(int ms) {
    size_t from;
    {
      CMutexLock g(m_mutex);
      from = m_tags.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    CMutexLock g(m_mutex);
    return std::vector<unsigned char>(m_tags.begin() + static_cast<long>(from), m_tags.end());
  }

 private:
  vigiltest::QvspStream m_stream;
  bool m_opened = false;
  std::atomic<bool> m_stop{false};
  CMutex m_mutex;
  std::vector<unsigned char> m_tags GUARDED_BY(m_mutex);
  std::thread m_reader;
};

// The CPU time (user and system, in seconds) of the daemon's thread named
// name, from /proc; negative when there is none.
inline double ThreadCpuSeconds(pid_t pid, const std::string& name) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return -1;
  double seconds = -1;
  while (dirent* e = readdir(dir)) {
    const std::string tid = e->d_name;
    if (tid[0] == '.' || vigiltest::ReadFile(tasks + tid + "/comm") != name + "\n") continue;
    const std::string stat = vigiltest::ReadFile(tasks + tid + "/stat");
    const size_t close = stat.rfind(')');
    // After the name: state is field 3, utime 14 and stime 15.
    unsigned long long utime = 0, stime = 0;
    if (close != std::string::npos &&
        sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) == 2)
      seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    break;
  }
  closedir(dir);
  return seconds;
}

// Bytes recorded for a channel (0-based) under the store.
inline long long RecordedBytes(const std::string& store, int channel) {
  long long total = 0;
  for (const std::string& file : ListChannelRecordFiles(store.c_str(), channel, true)) {
    struct stat st;
    if (stat((store + "/" + file).c_str(), &st) == 0) total += st.st_size;
  }
  return total;
}

}  // namespace eventdaemontest
