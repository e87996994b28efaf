// The FTP peer of the FTP client and archive tests: tools/ftp_test_server.py
// (pyftpdlib) as a child process on loopback, serving a folder, with the
// commands it received and the uploads it kept collected from its output.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "events/MailPeers.h"

namespace ftptest {

inline std::string ServerScript() {
  std::string dir = VIGIL_TEST_DATA_DIR;  // <tests>/<folder>/data
  dir = dir.substr(0, dir.rfind('/'));
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/FtpClient/tools/ftp_test_server.py";
}

constexpr const char* kUser = "nvr";
constexpr const char* kPassword = "s3cret-pw";

class FtpPeer {
 public:
  // Serves root as user kUser with kPassword; options script faults (see
  // the script's --help).
  FtpPeer(const std::string& root, std::vector<std::string> options = {}) {
    options.insert(options.end(), {"--root", root, "--user", kUser, "--password", kPassword});
    m_peer.reset(new mailtest::ScriptPeer(ServerScript(), options));
    if (!m_peer->WaitReady()) return;
    for (const std::string& l : m_peer->Lines("READY ")) m_port = atoi(l.c_str() + 6);
  }
  int Port() const { return m_port; }
  bool Ok() const { return m_port > 0; }
  // The command lines received, in order, without "CMD ".
  std::vector<std::string> Commands() {
    std::vector<std::string> out;
    for (const std::string& l : m_peer->Lines("CMD ")) out.push_back(l.substr(4));
    return out;
  }
  // How many received commands start with prefix.
  size_t CountCommands(const std::string& prefix) {
    size_t n = 0;
    for (const std::string& c : Commands()) n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  mailtest::ScriptPeer& Script() { return *m_peer; }
  void Stop() { m_peer->Stop(); }

 private:
  std::unique_ptr<mailtest::ScriptPeer> m_peer;
  int m_port = 0;
};

}  // namespace ftptest
