// The Axis personality of the kit's fake camera: one parameter store behind
// the parameter program ("/axis-cgi/admin/param.cgi" and its "view" twin).
// "action=list&group=A,B" lists every parameter whose name begins with one
// of the groups as "root.<name>=<value>" lines; "action=update&n=v&..."
// sets each (decoded) parameter and answers "OK".
#pragma once

#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamText.h"
#include "support/camkit/FakeCamera.h"

namespace axistest {

using camkittest::FakeRequest;

class CAxisFakeCamera : public camkittest::CFakeCamera {
 public:
  CAxisFakeCamera() {
    for (const char* path : {"/axis-cgi/admin/param.cgi", "/axis-cgi/view/param.cgi"}) {
      Answer(path, [this](const FakeRequest& r) { return ParamProgram(r); });
    }
  }
  ~CAxisFakeCamera() override { Stop(); }

  void SetParam(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params[name] = value;
  }
  void EraseParam(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params.erase(name);
  }
  std::string Param(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_params.find(name);
    return it == m_params.end() ? "" : it->second;
  }
  // Answers path with a server push: the parts (each a full part: its head
  // lines, without the delimiter, then its body) in turn, gapMs apart, then
  // again from the first while repeat is set, until the connection ends.
  void Push(const std::string& path, std::vector<std::string> parts, int gapMs, bool repeat,
            const std::string& boundary = "--myboundary") {
    Stream(path, [parts, gapMs, repeat, boundary](const FakeRequest&, camkittest::CFakeConn& conn) {
      if (!conn.Send("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=" +
                     boundary.substr(2) + "\r\n\r\n")) {
        return;
      }
      do {
        for (const std::string& part : parts) {
          if (!conn.Send(boundary + "\r\n" + part + "\r\n") || !conn.Pause(gapMs)) return;
        }
      } while (repeat);
      conn.Pause(60000);
    });
  }
  // A part of type and body with its length ("" for none).
  static std::string Part(const std::string& type, const std::string& body, const std::string& length = "auto") {
    std::string head = "Content-Type: " + type + "\r\n";
    if (length == "auto") {
      head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    } else if (!length.empty()) {
      head += "Content-Length: " + length + "\r\n";
    }
    return head + "\r\n" + body;
  }

  // The decoded query texts of the update requests, in order.
  std::vector<std::string> Updates() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : Log()) {
      if (r.query.rfind("action=update", 0) == 0) out.push_back(CamPercentDecode(r.query.c_str()).c_str());
    }
    return out;
  }
  // The raw (still encoded) query texts of every request to the program.
  std::vector<std::string> Queries() const {
    std::vector<std::string> out;
    for (const FakeRequest& r : Log()) out.push_back(r.query);
    return out;
  }

 private:
  static std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
  }

  std::string ParamProgram(const FakeRequest& r) {
    std::vector<std::string> pairs = Split(r.query, '&');
    if (pairs.empty()) return camkittest::HttpAnswer(400, "Bad Request", "");
    std::lock_guard<std::mutex> lock(m_mutex);
    if (pairs[0] == "action=list") {
      std::string body;
      for (size_t i = 1; i < pairs.size(); ++i) {
        if (pairs[i].rfind("group=", 0) != 0) continue;
        for (const std::string& group : Split(CamPercentDecode(pairs[i].c_str() + 6).c_str(), ',')) {
          for (const auto& kv : m_params) {
            if (kv.first.rfind(group, 0) == 0) body += "root." + kv.first + "=" + kv.second + "\n";
          }
        }
      }
      return camkittest::HttpAnswer(200, "OK", body, "Content-Type: text/plain\r\n");
    }
    if (pairs[0] == "action=update") {
      for (size_t i = 1; i < pairs.size(); ++i) {
        const size_t eq = pairs[i].find('=');
        if (eq == std::string::npos) continue;
        m_params[CamPercentDecode(pairs[i].substr(0, eq).c_str()).c_str()] =
            CamPercentDecode(pairs[i].substr(eq + 1).c_str()).c_str();
      }
      return camkittest::HttpAnswer(200, "OK", "OK\r\n");
    }
    return camkittest::HttpAnswer(400, "Bad Request", "");
  }

  mutable std::mutex m_mutex;  // guards m_params
  std::map<std::string, std::string> m_params;
};

}  // namespace axistest
