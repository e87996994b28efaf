// The Hitron2 personality of the kit's fake camera: "/config.txt", the
// stream pages of "/video/video.php" (stream 1, or stream 2 when the query
// names "strm=2"), "/video/roictrl.php" and "/audio/audio.php" answer the
// texts a test set (settings orders answer "res=200"), "/ptz/control.php"
// answers 200, and "/stream/event_stream.php" is the camera's multipart
// event stream: each event pushed goes out as one text part on every open
// event connection, and a new connection first gets every event so far.
// Strict: only the cameras' own request texts are served.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace hitron2test {

using camkittest::FakeRequest;

class CHitron2FakeCamera : public camkittest::CFakeCamera {
 public:
  CHitron2FakeCamera() {
    Page("config", "model_customer=ENEO_NLD-1401\r\nrtsp_port=554\r\nch1_strm1_codec=H264\r\noptions=PTZ AUDIO\r\n");
    Page("strm1",
         "ch1_strm1_codec=H264\r\nch1_strm1_res=4CIF\r\nch1_strm1_fps=25\r\nch1_strm1_bitrate=2000\r\n"
         "video_mode=PAL\r\n");
    Page("strm2", "ch1_strm2_res=320x240\r\nch1_strm2_fps=8\r\nch1_strm2_bitrate=300\r\n");
    Page("roi", "roi_zoom=0\r\n");
    Page("audio", "snd1_enable=1\r\nsnd1_bitrate=24\r\n");
    Page("set", "res=200\r\n");
    Answer("/config.txt", [this](const FakeRequest&) { return Text("config"); });
    Answer("/video/video.php", [this](const FakeRequest& r) {
      if (r.query.find("app=set") != std::string::npos) return Text("set");
      return Text(r.query.find("strm=2") != std::string::npos ? "strm2" : "strm1");
    });
    Answer("/video/roictrl.php",
           [this](const FakeRequest& r) { return Text(r.query.find("app=set") != std::string::npos ? "set" : "roi"); });
    Answer("/audio/audio.php", [this](const FakeRequest& r) {
      return Text(r.query.find("app=set") != std::string::npos ? "set" : "audio");
    });
    Answer("/ptz/control.php", camkittest::HttpAnswer(200, "OK", ""));
    Stream("/stream/event_stream.php", [this](const FakeRequest&, camkittest::CFakeConn& conn) { Events(conn); });
    Strict();
    Expect("GET /config.txt");
    Expect("GET /video/video.php?app=get&ch=1&strm=2");
    Expect("GET /stream/event_stream.php?ch=1");
    Expect(
        "GET "
        "/video/"
        "video.php?app=set&ch=1&strm=2&ch1_strm2_res=320x240&ch1_strm2_fps=15&ch1_strm2_bitrate=300&ch1_strm2_fps=8");
    Expect("GET /video/video.php?app=get&strm=1");
    Expect("GET /audio/audio.php?ch=1&app=set&snd1_enable=1&snd1_codec=G711U");
    Expect("GET /audio/audio.php?ch=1&app=get");
    Expect("GET /video/video.php?ch=1&app=set&strm=2&ch1_strm2_res=CIF&ch1_strm2_fps=5&ch1_strm2_quality=5");
    Expect("GET /video/video.php?ch=1&app=set&ch1_strm1_codec=*&ch1_strm1_res=*&ch1_strm1_fps=*&ch1_strm1_bitrate=*");
    Expect("GET /video/video.php?app=set&ch=1&ch1_strm1_res=*&ch1_strm1_fps=*&ch1_strm1_quality=#");
    Expect("GET /video/video.php?app=set&ch=1&ch1_strm1_res=*&ch1_strm1_fps=*&ch1_strm1_bitrate=*");
    Expect("GET /video/video.php?app=get&ch=1");
    Expect("GET /video/roictrl.php?app=set&strm=2&roi_zoom_enable=1&roi_zoom=0");
    Expect("GET /video/roictrl.php?app=get&strm=#");
    Expect("GET /ptz/control.php?zoom=wide");
    Expect("GET /ptz/control.php?zoom=tele");
    Expect("GET /ptz/control.php?zoom=stop");
    Expect("GET /ptz/control.php?presetsave=#");
    Expect("GET /ptz/control.php?preset=#");
    Expect("GET /ptz/control.php?move=upright");
    Expect("GET /ptz/control.php?move=upleft");
    Expect("GET /ptz/control.php?move=up");
    Expect("GET /ptz/control.php?move=stop");
    Expect("GET /ptz/control.php?move=right");
    Expect("GET /ptz/control.php?move=left");
    Expect("GET /ptz/control.php?move=home");
    Expect("GET /ptz/control.php?move=downright");
    Expect("GET /ptz/control.php?move=downleft");
    Expect("GET /ptz/control.php?move=down");
    Expect("GET /ptz/control.php?focus=stop");
    Expect("GET /ptz/control.php?focus=near");
    Expect("GET /ptz/control.php?focus=far");
    Expect("GET /audio/audio.php?ch=1&app=set&snd1_enable=1&snd1_bitrate=16&snd1_out_mute=0");
    Expect("GET /audio/audio.php?ch=1&app=set&snd1_enable=0");
    Expect("GET /audio/audio.php?app=get");
  }
  ~CHitron2FakeCamera() override { Stop(); }

  // The text a page answers ("config", "strm1", "strm2", "roi", "audio",
  // "set" for the settings orders).
  void Page(const std::string& name, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pages[name] = text;
  }
  // The Content-Type of the event stream's answer; anything but a
  // multipart type closes the answer after its head.
  void EventType(const std::string& type) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eventType = type;
  }
  // One event part to every open event connection.
  void PushEvent(const std::string& body) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(body);
    m_changed.notify_all();
  }
  // Open event connections close (the camera drops the stream).
  void DropEvents() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_drops;
    m_changed.notify_all();
  }
  // The targets of the requests of path, in order.
  std::vector<std::string> Targets(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) out.push_back(r.target);
    return out;
  }

 private:
  std::string Text(const std::string& page) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return camkittest::HttpAnswer(200, "OK", m_pages[page]);
  }

  void Events(camkittest::CFakeConn& conn) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::string type = m_eventType;
    const int drops = m_drops;
    size_t sent = 0;  // a new connection gets every event so far
    lock.unlock();
    if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\n\r\n")) return;
    if (type.compare(0, 10, "multipart/") != 0) return;
    for (;;) {
      lock.lock();
      m_changed.wait_for(lock, std::chrono::milliseconds(20),
                         [&] { return m_events.size() > sent || m_drops != drops; });
      if (m_drops != drops) return;
      std::vector<std::string> bodies(m_events.begin() + static_cast<long>(sent), m_events.end());
      sent = m_events.size();
      lock.unlock();
      for (const std::string& body : bodies) {
        const std::string part =
            "--myboundary\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
            body + "\r\n";
        if (!conn.Send(part)) return;
      }
      if (conn.Stopped()) return;
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<std::string, std::string> m_pages;
  std::string m_eventType = "multipart/mixed; boundary=myboundary";
  std::vector<std::string> m_events;
  int m_drops = 0;
};

}  // namespace hitron2test
