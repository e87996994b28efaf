// The DynaColor personality of the kit's fake camera: "/cgi-bin/admin/
// param.cgi" answers the "root." lines of its store, the input and output
// pages "Input<i>=active" or "inactive" per pin, and the snapshot page a
// JPEG picture; each answer carries "Content-length: <n>" as the cameras
// write it. CDynaColorMotionPort is the camera's motion push on TCP 5656:
// the test hands it the messages to send on the open connection. The HTTP
// side is strict: only the cameras' own request texts are served.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace dynacolortest {

using camkittest::FakeRequest;

// An answer as the cameras write it: status line, "Content-length" and body.
inline std::string DynaAnswer(const std::string& body, int status = 200) {
  return "HTTP/1.0 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
         "\r\nContent-type: text/plain\r\nContent-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class CDynaColorFakeCamera : public camkittest::CFakeCamera {
 public:
  CDynaColorFakeCamera() { Install(); }
  CDynaColorFakeCamera(const std::string& address, int port) : CFakeCamera(address, port) { Install(); }
  ~CDynaColorFakeCamera() override { Stop(); }

  // A "root." key's value (key without "root.").
  void Param(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params[key] = value;
  }
  // Pin n (from 1) of "input" or "output" active or not.
  void Pin(const std::string& kind, int n, bool active) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pins[kind + std::to_string(n)] = active;
  }
  void Picture(const std::string& jpeg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_picture = jpeg;
  }

 private:
  void Install() {
    Strict();
    Expect("GET /cgi-bin/com/ptz.cgi?continuouspantiltmove=0,0");
    Expect("GET /cgi-bin/com/ptzconfig.cgi?setserverpresetno=#");
    Expect("GET /cgi-bin/com/ptzconfig.cgi?removeserverpresetno=#");
    Expect("GET /cgi-bin/com/ptz.cgi?gotoserverpresetno=#");
    Expect("GET /cgi-bin/com/ptz.cgi?autofocus=off");
    Expect("GET /cgi-bin/admin/param.cgi?action=list&group=Brand");
    Expect("GET /cgi-bin/io/output.cgi?checkactive=#");
    Expect("GET /cgi-bin/io/output.cgi?action=#:{/|\\}");
    Expect("GET /cgi-bin/io/input.cgi?checkactive=#");
    Expect("GET /cgi-bin/com/ptz.cgi?rfocus=100");
    Expect("GET /cgi-bin/com/ptz.cgi?rfocus=-100");
    Expect("GET /cgi-bin/com/ptz.cgi?continuouszoommove=40");
    Expect("GET /cgi-bin/com/ptz.cgi?continuouszoommove=0");
    Expect("GET /cgi-bin/com/ptz.cgi?continuouszoommove=-40");
    Expect("GET /cgi-bin/com/ptz.cgi?continuouspantiltmove=40,0");
    Expect("GET /cgi-bin/com/ptz.cgi?continuouspantiltmove=30,30");
    Expect("GET /cgi-bin/com/ptz.cgi?continuouspantiltmove=30,-30");
    Expect("GET /cgi-bin/com/ptz.cgi?continuouspantiltmove=0,40");
    Expect("GET /cgi-bin/com/ptz.cgi?continuouspantiltmove=0,-40");
    Expect("GET /cgi-bin/com/ptz.cgi?continuouspantiltmove=-40,0");
    Expect("GET /cgi-bin/com/ptz.cgi?continuouspantiltmove=-30,30");
    Expect("GET /cgi-bin/com/ptz.cgi?continuouspantiltmove=-30,-30");
    Expect("GET /cgi-bin/com/ptz.cgi?continuousfocusmove=0");
    Expect("GET /cgi-bin/com/ptz.cgi?autofocus=on");
    Expect("GET /cgi-bin/admin/param.cgi?action=update&Image.I0.Appearance.Resolution=*");
    Expect(
        "GET "
        "/cgi-bin/admin/"
        "param.cgi?action=list&group=Properties&group=Network&group=Input&group=Output&group=Audio&group=AudioSource&"
        "group=Image.I0.Appearance");
    Expect(
        "GET "
        "/cgi-bin/admin/"
        "param.cgi?action=list&group=Image.I0.Appearance&group=AudioSource&group=Properties.Image.Rotation&group=Audio&"
        "group=ImageSource.I0.Video&group=Image.I0.RateControl");
    Expect("GET /cgi-bin/com/ptz.cgi?continuouspantiltmove=#,#");
    Expect("GET /cgi-bin/admin/param.cgi?action=update&**");
    Expect("GET /cgi-bin/jpg/image.cgi?");
    Answer("/cgi-bin/admin/param.cgi", [this](const FakeRequest& r) {
      // Every "group=" of the query; a key of any of them is listed.
      std::vector<std::string> groups;
      for (size_t g = r.query.find("group="); g != std::string::npos; g = r.query.find("group=", g + 6)) {
        groups.push_back(r.query.substr(g + 6, r.query.find('&', g) - (g + 6)));
      }
      std::lock_guard<std::mutex> lock(m_mutex);
      std::string body;
      for (const auto& kv : m_params) {
        for (const std::string& group : groups) {
          if (kv.first.compare(0, group.size() + 1, group + ".") == 0) {
            body += "root." + kv.first + "=" + kv.second + "\r\n";
            break;
          }
        }
      }
      return DynaAnswer(body);
    });
    for (const char* kind : {"input", "output"}) {
      const std::string k = kind;
      Answer("/cgi-bin/io/" + k + ".cgi", [this, k](const FakeRequest& r) {
        const int n = std::atoi(r.query.substr(r.query.find('=') + 1).c_str());
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string name = std::string(1, static_cast<char>(k[0] - 'a' + 'A')) + k.substr(1) + std::to_string(n);
        return DynaAnswer(name + "=" + (m_pins[k + std::to_string(n)] ? "active" : "inactive") + "\r\n");
      });
    }
    Answer("/cgi-bin/jpg/image.cgi", [this](const FakeRequest&) {
      std::lock_guard<std::mutex> lock(m_mutex);
      return "HTTP/1.0 200 OK\r\nContent-type: image/jpeg\r\nContent-length: " + std::to_string(m_picture.size()) +
             "\r\n\r\n" + m_picture;
    });
  }

  std::mutex m_mutex;
  std::map<std::string, std::string> m_params;
  std::map<std::string, bool> m_pins;
  std::string m_picture = "\xFF\xD8" + std::string(1998, 'p');
};

// The camera's motion port on address:5656. Each connection sends what the
// test pushes while it is open.
class CDynaColorMotionPort {
 public:
  explicit CDynaColorMotionPort(const std::string& address)
      : m_address(address), m_server([this](camkittest::CFakeConn& c) { Serve(c); }, address.c_str(), 5656) {}
  ~CDynaColorMotionPort() { m_server.Stop(); }
  bool Listening() const { return m_server.Port() == 5656; }
  int Accepted() const { return m_server.Accepted(); }
  const std::string& Address() const { return m_address; }
  // Text for the open connection (or the next one).
  void Push(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(text);
    m_changed.notify_all();
  }

 private:
  void Serve(camkittest::CFakeConn& conn) {
    while (!conn.Stopped()) {
      // The receiver sends nothing: anything but a quiet wait is its close.
      std::string in;
      if (conn.RecvAvailable(&in, 64, 5) < 0) return;
      std::string text;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return !m_queue.empty(); })) continue;
        text = m_queue.front();
        m_queue.pop_front();
      }
      if (!conn.Send(text)) return;
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::string> m_queue;
  const std::string m_address;
  camkittest::CFakeTcpServer m_server;  // last: its threads use the members above
};

}  // namespace dynacolortest
