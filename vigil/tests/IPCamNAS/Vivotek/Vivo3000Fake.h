// A fake 3000-series camera for the tests: the home page with the control
// port and session id, the control port (logs the session request and every
// later control message), and TCP audio and video streams that send a
// scripted picture sequence (I, P, a loss, I, P) and four audio packets; with
// paceMs set before the connect, the video goes on with a picture every
// paceMs (a key picture every 25th) until the camera stops.
//
// The camera is strict: a message that is not the session request for TCP,
// a bind, the start, an I-picture request or a keep-alive, each with the
// session id of the home page, is not answered: the camera closes that
// connection and fails the test with the message's bytes when it is
// destroyed.
//
// Thread-safe: connection threads serve while the test reads the log.
#pragma once

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IPCamNAS/Vivotek/Vivo3000TestMedia.h"
#include "IPCamNAS/Vivotek/VivoFakeCamera.h"
#include "base/Mutex.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/MediaBuilders.h"

namespace vivotest {

using camkittest::AsString;
using camkittest::CFakeConn;
using camkittest::CFakeTcpServer;
using camkittest::WaitUntil;

inline std::string Hex(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    snprintf(b, sizeof(b), "%02X ", c);
    out += b;
  }
  return out;
}

inline std::string HomePage(const std::string& port, const std::string& id, const std::string& separator = "") {
  std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n" + separator + "<html>";
  return head + "document.write(\"<PARAM NAME=\\\"RemotePort\\\" VALUE=\\\"" + port +
         "\\\">\");\ndocument.write(\"<PARAM NAME=\\\"Remote" + separator + "ID\\\" VALUE=\\\"" + id +
         "\\\">\");\n</html>";
}

inline std::string Media(WORD seq) { return AsString(MediaHeader(seq)); }
inline std::string Picture(bool intra, size_t payload) { return AsString(vivotest::Picture(intra, 1, payload)); }

inline std::string Framed(const std::string& packet) {
  size_t n = packet.size() + 2;
  return std::string{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)} + packet;
}

struct Fake3000 {
  explicit Fake3000(BYTE flags = 0x00)
      : video([this](CFakeConn& c) { ServeVideo(c); }),
        audio([this](CFakeConn& c) { ServeAudio(c); }),
        control([this, flags](CFakeConn& c) { ServeControl(c, flags); }) {
    cam.Answer("/main.html", HomePage(std::to_string(control.Port()), std::to_string(kSessionId)));
  }
  ~Fake3000() {
    control.Stop();
    audio.Stop();
    video.Stop();
    for (const std::string& message : TakeUnexpected()) ADD_FAILURE() << "the fake camera did not expect: " << message;
  }
  // The messages the camera did not know, taken for a test that sends them
  // on purpose; they are not reported then.
  std::vector<std::string> TakeUnexpected() {
    CMutexLock lock(mutex);
    std::vector<std::string> out;
    out.swap(unexpected);
    return out;
  }
  static constexpr int kSessionId = 258;
  // A 10-byte message: code, the session id least significant byte first,
  // then the five bytes given.
  static std::string Message(char code, const std::string& tail) {
    return std::string{code, kSessionId & 0xFF, (kSessionId >> 8) & 0xFF, 0, 0} + tail;
  }
  // Whether message is what the camera expects here; else it is kept as
  // unexpected under the name given.
  bool Known(const std::string& name, const std::string& message, std::initializer_list<std::string> expected) {
    for (const std::string& e : expected) {
      if (message == e) return true;
    }
    CMutexLock lock(mutex);
    unexpected.push_back(name + " " + Hex(message));
    return false;
  }
  void ServeControl(CFakeConn& c, BYTE flags) {
    std::string request;
    if (!c.RecvExact(&request, 10, 5000)) return;
    Log("session " + Hex(request));
    if (!Known("session", request, {Message(1, std::string{'Q', 0, 0, 0x11, 0})})) return;
    std::string reply = {2,
                         0,
                         0,
                         0,
                         0,
                         static_cast<char>(audio.Port() & 0xFF),
                         static_cast<char>(audio.Port() >> 8),
                         static_cast<char>(video.Port() & 0xFF),
                         static_cast<char>(video.Port() >> 8),
                         static_cast<char>(flags)};
    c.Send(reply);
    WaitUntil([&] { return binds.load() == 2; });
    c.Send(std::string(10, '\x09'));
    for (;;) {
      std::string msg;
      if (!c.RecvExact(&msg, 10, 30000)) return;
      Log("control " + Hex(msg));
      if (!Known("control", msg,
                 {Message(6, std::string(5, '\0')), Message(0x0A, std::string{9, 0, 0, 0, 0}),
                  Message(0x0A, std::string(5, '\0'))})) {
        return;
      }
    }
  }
  void ServeVideo(CFakeConn& c) {
    std::string bind;
    if (!c.RecvExact(&bind, 10, 5000)) return;
    Log("video bind " + Hex(bind));
    if (!Known("video bind", bind, {Message(8, std::string(5, '\0'))})) return;
    binds++;
    std::string out;
    WORD seq = 1;
    out += Framed(Media(seq++) + Picture(true, 100));
    out += Framed(Media(seq++) + Picture(false, 100));
    out += Framed(Media(seq += 2) + Picture(false, 100));  // a loss
    out += Framed(Media(seq++) + Picture(true, 100));
    out += Framed(Media(seq++) + Picture(false, 100));
    if (!c.Send(out)) return;
    for (int n = 0; paceMs.load() > 0; ++n) {
      if (!c.Pause(paceMs.load()) || !c.Send(Framed(Media(seq++) + Picture(n % 25 == 0, 100)))) return;
    }
    c.Pause(30000);
  }
  void ServeAudio(CFakeConn& c) {
    std::string bind;
    if (!c.RecvExact(&bind, 10, 5000)) return;
    Log("audio bind " + Hex(bind));
    if (!Known("audio bind", bind, {Message(8, std::string(5, '\0'))})) return;
    binds++;
    std::string out;
    for (WORD s = 0; s < 4; ++s) out += Framed(Media(s) + std::string(60, 'a'));
    c.Send(out);
    c.Pause(30000);
  }
  void Log(const std::string& line) {
    CMutexLock lock(mutex);
    log.push_back(line);
  }
  std::vector<std::string> Log() {
    CMutexLock lock(mutex);
    return log;
  }
  size_t Count(const std::string& prefix) {
    size_t n = 0;
    for (const auto& l : Log()) n += l.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return n;
  }

  CVivoFakeCamera cam{"", false};
  std::atomic<int> binds{0};
  std::atomic<int> paceMs{0};
  CMutex mutex;
  std::vector<std::string> log GUARDED_BY(mutex);
  std::vector<std::string> unexpected GUARDED_BY(mutex);
  CFakeTcpServer video, audio, control;
};

}  // namespace vivotest
