// The Honeywell personality of the kit's fake camera. Both login paths
// ("/goform/loginHTTPAction" for the MDIP line, "/cgi-bin/loginHTTPAction")
// take the form login "lstUser=admin&txtPassword=secret" (form-encoded);
// the MDIP path then hands out a session cookie ("SESSION=s1", "s2", ...)
// that its XML posts must carry (else 403). An XML post is answered with the
// document a test set for its root element ("<CodecParams/>" answers the
// "CodecParams" document), behind header lines, on one line ended by CR LF;
// any other post answers "OK". The alarm paths ("/goform/alarmHTTPAction",
// "/cgi-bin/alarmHTTPAction") keep the connection and send each alarm text
// pushed as one chunk. Strict: only the cameras' own posts are served (PTZ
// frames with their Pelco-D checksum).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace honeywelltest {

using camkittest::FakeRequest;

class CHoneywellFakeCamera : public camkittest::CFakeCamera {
 public:
  CHoneywellFakeCamera() { Install(); }
  // On address:port (a loopback address of its own).
  CHoneywellFakeCamera(const std::string& address, int port) : camkittest::CFakeCamera(address, port) { Install(); }
  ~CHoneywellFakeCamera() override { Stop(); }

  void Install() {
    for (const char* path : {"/goform/loginHTTPAction", "/cgi-bin/loginHTTPAction"}) {
      const bool mdip = path[1] == 'g';
      Answer(path, [this, mdip](const FakeRequest& r) { return Serve(r, mdip); });
    }
    for (const char* path : {"/goform/alarmHTTPAction", "/cgi-bin/alarmHTTPAction"}) {
      Stream(path, [this](const FakeRequest&, camkittest::CFakeConn& conn) { Alarms(conn); });
    }
    Strict();
    ExpectWhen([](const FakeRequest& r) { return r.method == "POST" && KnownPost(r); });
  }

  // Whether a post carries one of the cameras' own texts.
  static bool KnownPost(const FakeRequest& r) {
    using camkittest::RequestMatches;
    // The "/cgi-bin" alarm request ends its head before its length line.
    if (r.path == "/goform/alarmHTTPAction") return r.body == "ALARMS";
    if (r.path == "/cgi-bin/alarmHTTPAction") return true;
    if (r.path != "/goform/loginHTTPAction" && r.path != "/cgi-bin/loginHTTPAction") return false;
    const std::string& b = r.body;
    if (b == "LOGOUT" || RequestMatches("lstUser=*&txtPassword=*", b)) return true;
    if (RequestMatches(
            "<{CodecParams|AudioConfiguration|CompressionSettings|AudioSettings|DeviceSettings|AlarmSettings|"
            "PTZSettings}/>",
            b)) {
      return true;
    }
    const std::string kCodec = "<CodecParams><PresentationList><Presentations><PresentationName>";
    const std::string kCodecEnd = "</VideoStream></Presentations></PresentationList></CodecParams>";
    for (const std::string& set :
         {kCodec +
              "MPEG4</PresentationName><VideoStream><StreamID>0</StreamID>{<FPS>#</FPS>|<Resolution><width>#</"
              "width><height>#</height></Resolution>|<bitRate><BitRateMode>CBR</BitRateMode><VideoBitRate>#</"
              "VideoBitRate></bitRate>|<bitRate><BitRateMode>VBR</BitRateMode></bitRate><CompressionRatio>*</"
              "CompressionRatio>}" +
              kCodecEnd,
          kCodec +
              "MJPEG</PresentationName><VideoStream><StreamID>0</StreamID><FPS>15</FPS><bitRate><BitRateMode>VBR</"
              "BitRateMode><VideoBitRate>300000</VideoBitRate><MaxBitRate>300000</MaxBitRate></"
              "bitRate><CompressionRatio>HIGH</CompressionRatio><Resolution><width>640</width><height>368</"
              "height></Resolution>" +
              kCodecEnd,
          std::string("<CompressionSettings>{<FPS>#</FPS>|<Resolution><width>#</width><height>#</height></Resolution>|"
                      "<bitRate><BitRateMode>#</BitRateMode><CompressionFactor>#</CompressionFactor></bitRate>|"
                      "<bitRate><BitRateMode>#</BitRateMode><VideoBitRate>#</VideoBitRate></bitRate>}"
                      "</CompressionSettings>"),
          std::string("<AudioConfiguration><AudioSetting><StreamID>0</StreamID><AudioUpStream>*</AudioUpStream></"
                      "AudioSetting></AudioConfiguration>"),
          std::string("<AudioSettings><AudioUpStream>{#</AudioUpStream>|1</AudioUpStream><AudioLINEIUpStream>#</"
                      "AudioLINEIUpStream>}</AudioSettings>"),
          std::string("<AlarmSettings><AlarmOutput>#</AlarmOutput></AlarmSettings>")}) {
      if (RequestMatches(set, b)) return true;
    }
    const std::string kPtz = "<PTZCommand>", kPtzEnd = "</PTZCommand>";
    return r.path == "/cgi-bin/loginHTTPAction" && b.size() == kPtz.size() + 16 + kPtzEnd.size() &&
           b.compare(0, kPtz.size(), kPtz) == 0 && b.compare(b.size() - kPtzEnd.size(), kPtzEnd.size(), kPtzEnd) == 0 &&
           PelcoFrame(b.substr(kPtz.size(), 16));
  }
  // "08ff", the address, a move of the cameras' table with its data bytes,
  // and the checksum of address, commands and data.
  static bool PelcoFrame(const std::string& frame) {
    if (frame.compare(0, 4, "08ff") != 0 || frame.find_first_not_of("0123456789abcdef") != std::string::npos) {
      return false;
    }
    auto byte = [&frame](int i) { return static_cast<int>(strtol(frame.substr(2 * i, 2).c_str(), nullptr, 16)); };
    int sum = 0;
    for (int i = 2; i <= 6; ++i) sum += byte(i);
    if (sum % 256 != byte(7)) return false;
    const std::string command = frame.substr(6, 4);
    const int d1 = byte(5), d2 = byte(6);
    auto speed = [](int v) { return v >= 1 && v <= 62; };
    if (command == "0002" || command == "0004") return speed(d1) && d2 == 0;
    if (command == "0010" || command == "0008") return d1 == 0 && speed(d2);
    if (command == "000a" || command == "000c" || command == "0012" || command == "0014") return speed(d1) && d1 == d2;
    if (command == "0003" || command == "0007") return d1 == 0 && d2 >= 1 && d2 <= 4;
    return (command == "0040" || command == "0020" || command == "0100" || command == "0080" || command == "002b" ||
            command == "0000") &&
           d1 == 0 && d2 == 0;
  }

  // The document the post of "<root/>" answers.
  void Document(const std::string& root, const std::string& xml) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_docs[root] = xml;
  }
  void RefuseLogin(bool refuse) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuse = refuse;
  }
  // MDIP logins hand out no cookie (and the XML posts need none).
  void NoCookie(bool none) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_noCookie = none;
  }
  // One chunk of alarm text to every open alarm connection.
  void PushAlarm(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_alarms.push_back(text);
    m_changed.notify_all();
  }
  // The bodies posted to path, in order.
  std::vector<std::string> Bodies(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) out.push_back(r.body);
    return out;
  }

 private:
  std::string Serve(const FakeRequest& r, bool mdip) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (r.body.compare(0, 8, "lstUser=") == 0) {
      if (m_refuse || r.body != "lstUser=admin&txtPassword=secret") {
        return camkittest::HttpAnswer(401, "Unauthorized", "");
      }
      std::string cookie;
      if (mdip && !m_noCookie) {
        m_session = "SESSION=s" + std::to_string(++m_sessions);
        cookie = "Set-Cookie: " + m_session + "; path=/\r\n";
      }
      return camkittest::HttpAnswer(200, "OK", "OK\r\n", cookie);
    }
    if (mdip && !m_noCookie && (m_session.empty() || r.Header("Cookie").find(m_session) == std::string::npos)) {
      return camkittest::HttpAnswer(403, "Forbidden", "");
    }
    if (r.body.size() > 3 && r.body[0] == '<' && r.body.compare(r.body.size() - 2, 2, "/>") == 0) {
      const std::string root = r.body.substr(1, r.body.size() - 3);
      auto doc = m_docs.find(root);
      if (doc != m_docs.end()) return camkittest::HttpAnswer(200, "OK", doc->second + "\r\n");
      return camkittest::HttpAnswer(404, "Not Found", "");
    }
    return camkittest::HttpAnswer(200, "OK", "OK\r\n");
  }

  void Alarms(camkittest::CFakeConn& conn) {
    size_t sent = 0;  // a new connection gets every alarm so far
    for (;;) {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return m_alarms.size() > sent; });
      std::vector<std::string> texts(m_alarms.begin() + static_cast<long>(sent), m_alarms.end());
      sent = m_alarms.size();
      lock.unlock();
      for (const std::string& text : texts) {
        if (!conn.Send(text)) return;
        // One chunk per text.
        if (!conn.Pause(30)) return;
      }
      if (conn.Stopped()) return;
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<std::string, std::string> m_docs;
  bool m_refuse = false;
  bool m_noCookie = false;
  std::string m_session;
  int m_sessions = 0;
  std::vector<std::string> m_alarms;
};

}  // namespace honeywelltest
