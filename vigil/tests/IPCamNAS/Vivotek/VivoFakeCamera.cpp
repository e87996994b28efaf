#include "IPCamNAS/Vivotek/VivoFakeCamera.h"

#include <sstream>

using camkittest::FakeRequest;
using camkittest::HttpAnswer;

namespace vivotest {

namespace {

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string piece;
  while (std::getline(in, piece, sep)) out.push_back(piece);
  return out;
}

}  // namespace

std::string CVivoFakeCamera::Orders(const FakeRequest& r) {
  std::string text = r.method == "POST" ? r.body : r.query;
  return text;
}

CVivoFakeCamera::CVivoFakeCamera(const std::string& modelId, bool requireAuth) {
  if (requireAuth) RequireBasic(kUser, kPassword);
  if (!modelId.empty()) {
    Answer("/cgi-bin/sysinfo.cgi",
           HttpAnswer(200, "OK", "Release=0200a\r\nModel=" + modelId + "\r\nSerial=0002D1000001\r\n"));
  }
  Answer("/cgi-bin/admin/getparam.cgi", [this](const FakeRequest& r) {
    std::string body;
    for (const std::string& name : Split(r.query, '&')) {
      if (!name.empty() && Has(name)) body += name + "='" + Get(name) + "'\r\n";
    }
    return HttpAnswer(200, "OK", body);
  });
  Answer("/cgi-bin/admin/setparam.cgi", [this](const FakeRequest& r) {
    std::string body;
    for (const std::string& pair : Split(Orders(r), '&')) {
      size_t eq = pair.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      Set(pair.substr(0, eq), pair.substr(eq + 1));
      body += pair.substr(0, eq) + "='" + pair.substr(eq + 1) + "'\r\n";
    }
    return HttpAnswer(200, "OK", body);
  });
  Answer("/cgi-bin/admin/configfile.cgi", [this](const FakeRequest&) {
    std::string body;
    for (const char* tag : {"[AUDIO]", "<mute>", "<flip>", "<mirror>", "<vertical flip>", "<default size>",
                            "<video size>", "<video quality>", "<frame rate>"}) {
      if (Has(tag)) body += std::string(tag) + Get(tag) + "\r\n";
    }
    return HttpAnswer(200, "OK", body);
  });
}

void CVivoFakeCamera::UseRtspServer(const std::string& modelId, int port, const std::string& accessName) {
  Answer("/cgi-bin/sysinfo.cgi",
         HttpAnswer(200, "OK", "Model=" + modelId + "\r\nRTSPPort=" + std::to_string(port) + "\r\n"));
  for (int s = 0; s < 4; ++s) Set("network_rtsp_s" + std::to_string(s) + "_accessname", accessName);
  RelayTunnels(port);
}

std::string CVivoFakeCamera::Wire() const {
  std::string out;
  for (const FakeRequest& r : Log()) {
    out += r.method == "POST" ? r.path + "?" + r.body + " POST" : r.target;
    out += "\n";
  }
  return out;
}

}  // namespace vivotest
