// The web commands behind a real web server, as the appliance runs them:
// lighttpd (or Apache, for the argument form of a query without '=') on
// 127.0.0.1 and a free port, "/cgi-bin/cgi_main" a link to the vigil binary,
// VIGIL_ROOT and VIGIL_IPC_KEY_BASE of the test's root passed to every CGI
// process. lighttpd asks for Basic authentication from the accounts given
// (their hashes also form the root's "/etc/shadow"), except for the three POS
// transfers, whose control sends no credentials to the web server; Apache
// asks for the same. curl is the browser.
//
// Not thread-safe: one test thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/ServerProcess.h"
#include "support/TestRoot.h"

namespace vigiltest {

struct HttpReply {
  int status = 0;       // 0: no answer
  std::string headers;  // the header block, status line included
  std::string body;
  // The value of the first header line called name ("" when absent).
  std::string Header(const std::string& name) const;
};

// Appliance accounts: name and password.
typedef std::vector<std::pair<std::string, std::string>> Accounts;

// The root's "/etc/shadow" with these accounts (SHA-512 crypt hashes made by
// openssl), replaced whole; the hash lines also suit a web server's password file.
std::string WriteShadow(const CTestRoot& root, const Accounts& accounts);

class CCgiServer {
 public:
  enum Kind { kLighttpd, kApache };
  CCgiServer(const CTestRoot& root, const std::string& vigilBinary, const Accounts& accounts, Kind kind = kLighttpd);
  ~CCgiServer();
  CCgiServer(const CCgiServer&) = delete;
  CCgiServer& operator=(const CCgiServer&) = delete;

  bool Ok() const { return m_server.Running(); }
  int Port() const { return m_port; }
  // The server's own log and error log.
  std::string Log() const;
  // The folder of "cgi_main", which lighttpd makes the CGI processes'
  // current folder.
  std::string CgiBinDir() const { return m_dir + "/htdocs/cgi-bin"; }

  // GET /cgi-bin/cgi_main?query, with Basic credentials when user is given.
  HttpReply Get(const std::string& query, const std::string& user = "", const std::string& password = "");
  // POST of body (sent as it stands) to /cgi-bin/cgi_main?query ("" : no query).
  HttpReply Post(const std::string& query, const std::string& body, const std::string& user = "",
                 const std::string& password = "");

 private:
  HttpReply Curl(const std::string& args);

  std::string m_dir;
  int m_port = 0;
  CServerProcess m_server;
};

// Runs the vigil binary as a CGI process without a web server: the
// environment holds only env ("NAME=value") and VIGIL_ROOT and
// VIGIL_IPC_KEY_BASE as the test has them; argv[0] is "cgi_main", then args;
// input is written to its standard input, which stays open until it ends.
// Returns its standard output; *unread gets what it left of input. A
// launcher (e.g. {"unshare", "-n"}: no network but its own) runs it.
std::string RunCgi(const std::string& vigilBinary, const std::vector<std::string>& env, const std::string& input = "",
                   const std::vector<std::string>& args = {}, std::string* unread = nullptr,
                   const std::vector<std::string>& launcher = {});

}  // namespace vigiltest
