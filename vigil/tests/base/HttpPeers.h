// Real HTTP servers for the client tests, each run in the foreground as a
// child of the test on 127.0.0.1 and a free port, from a configuration
// generated into a private folder, and stopped (and the folder removed) by
// the destructor.
//
// Both serve a folder "digest/" behind Digest authentication (realm "cam",
// qop auth); Apache also "basic/" behind Basic, with two CGI scripts there:
// "echo.cgi" (prints method, agent, cookie, content type, user and body) and
// "setcookie.cgi" (sets the cookie sid=abc123).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/md5.h"
#include "support/ServerProcess.h"
#include "support/TestRoot.h"
#include "NetTestPeer.h"

namespace nettest {

constexpr const char* kPeerUser = "admin";
constexpr const char* kPeerPassword = "s3cret";
constexpr const char* kPeerRealm = "cam";
constexpr const char* kPagePath = "/digest/page.txt";
constexpr const char* kPageText = "digest page\n";

inline std::string Md5Hex(const std::string& text) {
  md5_state_t st;
  md5_init(&st);
  md5_append(&st, reinterpret_cast<const md5_byte_t*>(text.data()), static_cast<int>(text.size()));
  char hex[33];
  md5_finish_32_Hex(&st, hex);
  return hex;
}

class CServerPeer {
 public:
  CServerPeer() {
    char templ[] = "/tmp/vigil-httpd-XXXXXX";
    m_dir = mkdtemp(templ);
    chmod(m_dir.c_str(), 0755);  // the server's workers run as nobody
    m_port = vigiltest::FreeTcpPort();
    vigiltest::MakeDirs(m_dir + "/htdocs/digest");
    vigiltest::MakeDirs(m_dir + "/htdocs/basic");
    vigiltest::WriteFile(m_dir + "/htdocs" + kPagePath, kPageText);
    vigiltest::WriteFile(m_dir + "/htdocs/basic/page.txt", "basic page\n");
    std::string user = kPeerUser, realm = kPeerRealm;
    vigiltest::WriteFile(m_dir + "/htdigest",
                         user + ":" + realm + ":" + Md5Hex(user + ":" + realm + ":" + kPeerPassword) + "\n");
    for (const char* dir : {"", "/htdocs", "/htdocs/digest", "/htdocs/basic"}) chmod((m_dir + dir).c_str(), 0755);
  }
  virtual ~CServerPeer() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  CServerPeer(const CServerPeer&) = delete;
  CServerPeer& operator=(const CServerPeer&) = delete;

  int Port() const { return m_port; }
  const std::string& Dir() const { return m_dir; }
  bool Running() const { return m_server.Running(); }
  std::string Log() const { return vigiltest::ReadFile(m_dir + "/server.log"); }

 protected:
  // Starts argv with output into server.log and waits for the port to answer.
  bool Spawn(const std::vector<std::string>& args) { return m_server.Start(args, m_dir + "/server.log", m_port); }
  void Stop() { m_server.Stop(); }

  std::string m_dir;
  int m_port = 0;
  vigiltest::CServerProcess m_server;
};

class CApachePeer : public CServerPeer {
 public:
  CApachePeer() {
    const std::string d = m_dir;
    if (vigiltest::RunCommand("htpasswd -bc '" + d + "/htpasswd' " + kPeerUser + " " + kPeerPassword +
                              " >/dev/null 2>&1") != 0) {
      return;
    }
    vigiltest::WriteFile(d + "/htdocs/basic/echo.cgi",
                         "#!/bin/sh\n"
                         "printf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
                         "printf 'method=%s agent=%s cookie=%s type=%s user=%s body=' \"$REQUEST_METHOD\" "
                         "\"$HTTP_USER_AGENT\" \"$HTTP_COOKIE\" \"$CONTENT_TYPE\" \"$REMOTE_USER\"\n"
                         // A pause, so Apache sends the first part before the
                         // script ends and frames the reply in chunks, not
                         // with a length, however slow it runs.
                         "sleep 0.3\n"
                         "head -c \"${CONTENT_LENGTH:-0}\"\n");
    vigiltest::WriteFile(
        d + "/htdocs/basic/setcookie.cgi",
        "#!/bin/sh\nprintf 'Set-Cookie: sid=abc123\\r\\nContent-Type: text/plain\\r\\n\\r\\nset\\n'\n");
    chmod((d + "/htdocs/basic/echo.cgi").c_str(), 0755);
    chmod((d + "/htdocs/basic/setcookie.cgi").c_str(), 0755);
    chmod((d + "/htpasswd").c_str(), 0644);
    chmod((d + "/htdigest").c_str(), 0644);
    const std::string mods = "/usr/lib/apache2/modules/";
    std::string conf;
    conf += "ServerRoot \"" + d + "\"\n";
    conf += "ServerName 127.0.0.1\n";
    conf += "Listen 127.0.0.1:" + std::to_string(m_port) + "\n";
    conf += "PidFile \"" + d + "/httpd.pid\"\n";
    conf += "ErrorLog \"" + d + "/error.log\"\n";
    conf += "LogLevel warn\n";
    conf += "Mutex file:" + d + " default\n";
    conf += "DefaultRuntimeDir \"" + d + "\"\n";
    for (const char* m : {"mpm_prefork", "authz_core", "authz_user", "authn_core", "authn_file", "auth_basic",
                          "auth_digest", "cgi", "mime"}) {
      conf += std::string("LoadModule ") + m + "_module " + mods + "mod_" + m + ".so\n";
    }
    if (geteuid() == 0) conf += "User nobody\nGroup nogroup\n";
    conf += "StartServers 1\nMinSpareServers 1\nMaxSpareServers 2\nTimeout 5\n";
    conf += "TypesConfig /dev/null\n";
    conf += "DocumentRoot \"" + d + "/htdocs\"\n";
    conf += "<Directory \"" + d + "/htdocs\">\n  Require all granted\n</Directory>\n";
    conf += "<Directory \"" + d +
            "/htdocs/basic\">\n  Options +ExecCGI\n  AddHandler cgi-script .cgi\n"
            "  AuthType Basic\n  AuthName \"basic area\"\n  AuthBasicProvider file\n"
            "  AuthUserFile \"" +
            d + "/htpasswd\"\n  Require valid-user\n</Directory>\n";
    conf += "<Directory \"" + d + "/htdocs/digest\">\n  AuthType Digest\n  AuthName \"" + std::string(kPeerRealm) +
            "\"\n  AuthDigestProvider file\n  AuthDigestQop auth\n  AuthUserFile \"" + d +
            "/htdigest\"\n  Require valid-user\n</Directory>\n";
    vigiltest::WriteFile(d + "/httpd.conf", conf);
    Spawn({"apache2", "-d", d, "-f", d + "/httpd.conf", "-DFOREGROUND"});
  }
  std::string Log() const { return CServerPeer::Log() + vigiltest::ReadFile(m_dir + "/error.log"); }
};

class CLighttpdPeer : public CServerPeer {
 public:
  CLighttpdPeer() {
    const std::string d = m_dir;
    std::string conf;
    conf += "server.document-root = \"" + d + "/htdocs\"\n";
    conf += "server.bind = \"127.0.0.1\"\n";
    conf += "server.port = " + std::to_string(m_port) + "\n";
    if (geteuid() == 0) conf += "server.username = \"nobody\"\nserver.groupname = \"nogroup\"\n";
    conf += "server.modules = ( \"mod_auth\", \"mod_authn_file\" )\n";
    // Refusals are answered at once (lighttpd delays them by default).
    conf += "server.feature-flags = ( \"auth.delay-invalid-creds\" => \"disable\" )\n";
    conf += "auth.backend = \"htdigest\"\n";
    conf += "auth.backend.htdigest.userfile = \"" + d + "/htdigest\"\n";
    conf += "auth.require = ( \"/digest/\" => ( \"method\" => \"digest\", \"realm\" => \"" + std::string(kPeerRealm) +
            "\", \"require\" => \"valid-user\" ) )\n";
    vigiltest::WriteFile(d + "/lighttpd.conf", conf);
    chmod((d + "/htdigest").c_str(), 0644);
    Spawn({"lighttpd", "-D", "-f", d + "/lighttpd.conf"});  // logs to server.log
  }
};

}  // namespace nettest
