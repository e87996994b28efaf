// The Hitron personality of the kit's fake camera: "/admin/paramlist.cgi"
// answers the key=value lines of its store (in the order they were set),
// "/vb.htm?paratest=<name>" answers "OK <name>=<value>" for a stored name
// and "NG" else, and the settings pages "/admin/mpeg4.html" and
// "/admin/sound.html" and the PTZ page "/admin/ptz.cgi" answer "OK".
// Strict: only the cameras' own request texts are served.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/camkit/FakeCamera.h"

namespace hitrontest {

using camkittest::FakeRequest;

class CHitronFakeCamera : public camkittest::CFakeCamera {
 public:
  CHitronFakeCamera() {
    Params({{"model", "eFASTRAX"},
            {"width", "720"},
            {"mpeg4_fps", "25"},
            {"mpeg4_br", "2000000"},
            {"snd_enable", "1"},
            {"rtsp_port", "7070"},
            {"snd_compress", "3"},
            {"snd_sr", "24000"}});
    Answer("/admin/paramlist.cgi", [this](const FakeRequest&) {
      std::lock_guard<std::mutex> lock(m_mutex);
      std::string body;
      for (const auto& kv : m_params) body += kv.first + "=" + kv.second + "\r\n";
      return camkittest::HttpAnswer(200, "OK", body);
    });
    Answer("/vb.htm", [this](const FakeRequest& r) {
      const std::string name = r.query.substr(r.query.find('=') + 1);
      std::lock_guard<std::mutex> lock(m_mutex);
      for (const auto& kv : m_params) {
        if (kv.first == name) return camkittest::HttpAnswer(200, "OK", "OK " + name + "=" + kv.second + "\r\n");
      }
      return camkittest::HttpAnswer(200, "OK", "NG\r\n");
    });
    for (const char* page : {"/admin/mpeg4.html", "/admin/sound.html", "/admin/ptz.cgi"}) {
      Answer(page, camkittest::HttpAnswer(200, "OK", "OK\r\n"));
    }
    Strict();
    Expect("GET /admin/paramlist.cgi");
    Expect("GET /vb.htm?paratest=*");
    Expect("GET /admin/mpeg4.html?{mpeg4_br|mpeg4_fps|size}=*");
    Expect("GET /admin/sound.html?snd_enable={0|1}");
    Expect("GET /admin/ptz.cgi?move={right|left|up|down|upright|upleft|downright|downleft}&continuous=1");
    Expect("GET /admin/ptz.cgi?zoom={tele|wide}&continuous=1");
    Expect("GET /admin/ptz.cgi?focus={near|far}&continuous=1");
    Expect("GET /admin/ptz.cgi?{move|zoom|focus}=stop");
    Expect("GET /admin/ptz.cgi?{presetsave|preset}=#");
  }
  ~CHitronFakeCamera() override { Stop(); }

  // The parameter list, replaced whole.
  void Params(std::vector<std::pair<std::string, std::string>> params) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params = std::move(params);
  }
  // One parameter set (added at the end when new) or, with erase, dropped.
  void Param(const std::string& key, const std::string& value, bool erase = false) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_params.begin(); it != m_params.end(); ++it) {
      if (it->first != key) continue;
      if (erase) {
        m_params.erase(it);
      } else {
        it->second = value;
      }
      return;
    }
    if (!erase) m_params.emplace_back(key, value);
  }
  // The targets of the requests of path, in order.
  std::vector<std::string> Targets(const std::string& path) const {
    std::vector<std::string> out;
    for (const FakeRequest& r : LogOf(path)) out.push_back(r.target);
    return out;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::pair<std::string, std::string>> m_params;
};

}  // namespace hitrontest
