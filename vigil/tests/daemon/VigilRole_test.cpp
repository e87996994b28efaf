// Role selection: the table in-process, and the roles as the executable runs them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "daemon/VigilRole.h"
#include "support/TestRoot.h"

using vigiltest::CTestRoot;
using vigiltest::RunCommand;

namespace {

VIGIL_ROLE Select(std::vector<std::string> args, bool requestMethod) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  return SelectVigilRole(static_cast<int>(argv.size()), argv.data(), requestMethod);
}

TEST(VigilRoleTest, FirstRuleThatHoldsDecides) {
  struct Case {
    std::vector<std::string> args;
    bool requestMethod;
    VIGIL_ROLE role;
  } cases[] = {
      {{"vigil"}, false, VIGIL_ROLE_DAEMON},
      {{"vigil"}, true, VIGIL_ROLE_CGI},
      {{"vigil", "autobackup"}, true, VIGIL_ROLE_CGI},
      {{"/www/cgi-bin/cgi_main"}, false, VIGIL_ROLE_CGI},
      {{"x_cgi_mainy", "autobackup"}, false, VIGIL_ROLE_CGI},
      {{"cgi_mai"}, false, VIGIL_ROLE_DAEMON},
      {{"vigil", "autobackup"}, false, VIGIL_ROLE_ARCHIVE},
      {{"vigil", "autobackup", "extra", "words"}, false, VIGIL_ROLE_ARCHIVE},
      {{"vigil", "ddns_worker"}, false, VIGIL_ROLE_DDNS},
      {{"vigil", "Autobackup"}, false, VIGIL_ROLE_BAD_PARAMETER},
      {{"vigil", "autobackup "}, false, VIGIL_ROLE_BAD_PARAMETER},
      {{"vigil", ""}, false, VIGIL_ROLE_BAD_PARAMETER},
      {{"vigil", "foo"}, false, VIGIL_ROLE_BAD_PARAMETER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.role, Select(c.args, c.requestMethod)) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
  }
}

// The front end's header lines and error page.
std::string ErrorPage(const std::string& message) {
  return "Content-Type: text/html\r\nExpires: Thu, 19 Nov 1981 08:52:00 GMT\r\n"
         "Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\nPragma: no-cache\r\n\r\n"
         "<html><head><title>Error</title></head><body><H1>" +
         message + "</H1></body></html>\n";
}

// Runs the executable under a shell line; returns its exit status.
int RunVigil(const std::string& line, std::string* out) { return RunCommand(line + " 2>&1", out); }

TEST(VigilRoleTest, TheExecutableRunsTheChosenRoleAndExitsWithZero) {
  CTestRoot root;
  const std::string bin = VIGIL_BINARY;
  struct Case {
    std::string line;
    std::string output;
  } cases[] = {
      {"'" + bin + "' foo", "Bad parameter: foo\n"},
      {"'" + bin + "' ''", "Bad parameter: \n"},
      {"'" + bin + "' Autobackup", "Bad parameter: Autobackup\n"},
      // The archive process runs until a quit signal, then ends with 0; its
      // queue shows once the quit signals are its own.
      {"'" + bin +
           "' autobackup extra words & k=$(printf '0x%08x' $((VIGIL_IPC_KEY_BASE + 2)));"
           " for i in $(seq 400); do ipcs -q | grep -q \"^$k \" && break; sleep 0.05; done;"
           " kill -INT $!; wait $!",
       ""},
      // The dynamic-DNS process runs until SIGINT, once its first heartbeat shows.
      {"'" + bin +
           "' ddns_worker & for i in $(seq 400); do [ -e \"$VIGIL_ROOT/var/zylo/ddns.alive\" ] && break;"
           " sleep 0.05; done; kill -INT $!; wait $!",
       ""},
      // A web server's process without an authenticated user.
      {"REQUEST_METHOD= '" + bin + "' autobackup", "Status: 401\r\n" + ErrorPage("Your session has been timeout!")},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(0, RunVigil("unset REQUEST_METHOD; " + c.line, &out)) << c.line;
    EXPECT_EQ(c.output, out) << c.line;
  }
}

TEST(VigilRoleTest, AProgramNameHoldingCgiMainRunsTheCgiHandler) {
  CTestRoot root;
  std::string link = root.Path("/tmp/web_cgi_main.cgi");
  ASSERT_EQ(0, symlink(VIGIL_BINARY, link.c_str()));
  std::string out;
  EXPECT_EQ(0, RunVigil("unset REQUEST_METHOD; '" + link + "' ddns_worker", &out));
  // From a shell, as the administrator: the argument is the command.
  EXPECT_EQ(ErrorPage("Your action is not correct!"), out);
}

}  // namespace
