// The scripted recorder CGI of the POS transfer tests (data/fake_pos_cgi.py,
// python3 http.server on loopback): replies set per connection or per
// command, every request kept as it arrived. Also the reply forms the
// recorder's CGI writes.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/HostProcess.h"
#include "support/TempFolder.h"

namespace postest {

#ifndef VISTEL_FAKE_POS_CGI
#define VISTEL_FAKE_POS_CGI CLIENT_TEST_DATA_DIR "/fake_pos_cgi.py"
#endif

struct CgiRequest {
  std::string head;  // request line and header lines, up to the empty line
  std::string body;  // the declared Content-Length bytes
  std::string tail;  // what followed them
  int declaredLength = -1;
  std::string Command() const {
    const size_t at = head.find("cmd=");
    return at == std::string::npos ? "" : head.substr(at + 4, head.find(' ', at) - at - 4);
  }
  // The value of a body parameter as sent (not decoded).
  std::string Param(const std::string& name) const {
    const std::string key = name + "=";
    size_t at = 0;
    while ((at = body.find(key, at)) != std::string::npos) {
      if (at == 0 || body[at - 1] == '&') {
        const size_t end = body.find('&', at);
        return body.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
      }
      ++at;
    }
    return "<none>";
  }
};

class CFakePosCgi {
 public:
  CFakePosCgi() : m_dir("vistel-poscgi"), m_process("/usr/bin/env") {
    m_process.Start({"python3", VISTEL_FAKE_POS_CGI, m_dir.Path()});
    const std::string line = m_process.ReadLine(20000);
    std::sscanf(line.c_str(), "port %d", &m_port);
  }
  int Port() const { return m_port; }
  const std::string& Folder() const { return m_dir.Path(); }
  // The reply of the n-th connection (from 0), or of every request of a
  // command ("pos_upload_setting").
  void Reply(int n, const std::string& bytes) { Write("reply." + std::to_string(n), bytes); }
  void ReplyFor(const std::string& command, const std::string& bytes) { Write("reply." + command, bytes); }
  void Hold(int n, int ms) { Write("hold." + std::to_string(n), std::to_string(ms)); }

  std::vector<CgiRequest> Requests() const {
    std::vector<CgiRequest> out;
    for (int n = 0;; ++n) {
      std::ifstream f(m_dir.Path() + "/req." + std::to_string(n), std::ios::binary);
      if (!f) return out;
      std::stringstream ss;
      ss << f.rdbuf();
      const std::string all = ss.str();
      CgiRequest r;
      const size_t end = all.find("\r\n\r\n");
      r.head = all.substr(0, end);
      const size_t cl = r.head.find("Content-Length: ");
      if (cl != std::string::npos) r.declaredLength = std::atoi(r.head.c_str() + cl + 16);
      const std::string rest = end == std::string::npos ? "" : all.substr(end + 4);
      const size_t len = r.declaredLength < 0 ? rest.size() : static_cast<size_t>(r.declaredLength);
      r.body = rest.substr(0, len);
      r.tail = rest.size() > len ? rest.substr(len) : "";
      out.push_back(r);
    }
  }

 private:
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(m_dir.Path() + "/" + name, std::ios::binary) << bytes;
  }
  clienttest::CTempFolder m_dir;
  clienttest::CHostProcess m_process;
  int m_port = 0;
};

// The reply forms of the recorder's web server and CGI.
inline std::string CgiHead() {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nExpires: Thu, 19 Nov 1981 08:52:00 GMT\r\n"
         "Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\nPragma: no-cache\r\n\r\n";
}
inline std::string FileBlock(const std::string& name, const std::string& bytes) {
  return "Content-Type: Pos_Files\r\nContent-FileName: " + name +
         "\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n" + bytes + "\r\n";
}
inline std::string EndBlock() { return "Content-Type: END_OF_TRANSMISSION\r\nContent-Length: 0\r\n\r\n"; }
inline std::string CgiPage(const std::string& text) {
  return CgiHead() + "<html><head><title>Error</title></head><body><H1>" + text + "</H1></body></html>\n";
}
inline std::string Refused() {
  return "HTTP/1.0 401 Unauthorized\r\nContent-Type: text/html\r\n\r\n"
         "<html><head><title>Error</title></head><body><H1>Your session has been timeout!</H1></body></html>\n";
}

}  // namespace postest
