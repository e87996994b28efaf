// What the web-command tests share: a sandbox root with the appliance's
// accounts and the web server in front of the vigil binary.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/Base64Utils.h"
#include "support/CgiServer.h"
#include "support/TestRoot.h"

namespace cgitest {

// "admin" holds every right; "viewer" is an appliance account without the
// administrator's rights. The administrator's password makes a Base64 text
// with '+' in it.
constexpr const char* kAdminPassword = "pw>>>";
constexpr const char* kViewerPassword = "view pw";

inline vigiltest::Accounts ApplianceAccounts() { return {{"admin", kAdminPassword}, {"viewer", kViewerPassword}}; }

inline std::string Base64(const std::string& text) {
  CBase64Utils b;
  char* s = b.Encode(const_cast<char*>(text.data()), static_cast<int>(text.size()), false);
  std::string r = s ? s : "";
  free(s);
  return r;
}

// The four header lines of a reply of this content type.
inline std::string HeaderLines(const std::string& type) {
  return "Content-Type: " + type +
         "\r\nExpires: Thu, 19 Nov 1981 08:52:00 GMT\r\n"
         "Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\n"
         "Pragma: no-cache\r\n\r\n";
}

inline std::string ErrorPage(const std::string& message) {
  return HeaderLines("text/html") + "<html><head><title>Error</title></head><body><H1>" + message +
         "</H1></body></html>\n";
}

// A root whose accounts the web server knows as well.
class CgiTest : public ::testing::Test {
 protected:
  // A wrong POS password costs a delay; a hundredth of it keeps the tests
  // that try several short.
  CgiTest() { setenv("VIGIL_TEST_AUTH_DELAY_DIVISOR", "100", 1); }
  void StartServer(vigiltest::CCgiServer::Kind kind = vigiltest::CCgiServer::kLighttpd) {
    server.reset(new vigiltest::CCgiServer(root, VIGIL_BINARY, ApplianceAccounts(), kind));
    ASSERT_TRUE(server->Ok()) << server->Log();
  }
  vigiltest::HttpReply AsAdmin(const std::string& query) { return server->Get(query, "admin", kAdminPassword); }
  // The CGI run directly, as a web server would start it for "admin".
  std::string Direct(const std::string& query, const std::string& user = "admin") {
    vigiltest::WriteShadow(root, ApplianceAccounts());
    return vigiltest::RunCgi(VIGIL_BINARY, {"REQUEST_METHOD=GET", "GATEWAY_INTERFACE=CGI/1.1", "QUERY_STRING=" + query,
                                            "REMOTE_USER=" + user});
  }

  vigiltest::CTestRoot root;
  std::unique_ptr<vigiltest::CCgiServer> server;
};

}  // namespace cgitest
