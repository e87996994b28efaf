// "emap" through lighttpd and curl: the picture located and sent whole, the
// error pages, and the delete by the appliance's program.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cgi/CgiRecordingEnv.h"

using vigiltest::HttpReply;
using vigiltest::WriteFile;

namespace {

std::string EMapErrorPage(const std::string& why) {
  return "<html><head><title>Error</title></head><body><H1>Could not processing you request:</em></H1>" + why +
         "</body></html>\n";
}

class CgiEMapTest : public cgitest::CgiTest {
 protected:
  void SetUp() override {
    vigiltest::MakeDirs(root.Path("/usr/local/modules/default/nvr"));
    StartServer();
  }
  HttpReply EMap(const std::string& act) { return AsAdmin("cmd=emap" + act); }
};

TEST_F(CgiEMapTest, ThePictureAndWhereItLies) {
  // An empty picture in the first folder does not count.
  WriteFile(root.Path("/etc/emap.jpg"), "");
  std::string picture;
  for (int i = 0; i < 2000; ++i) picture += static_cast<char>((i * 37 + i / 256) & 0xFF);
  const std::string second = root.Path("/usr/local/modules/default/nvr/emap.jpg");
  WriteFile(second, picture);

  HttpReply r = EMap("&act=getloc");
  EXPECT_EQ("text/plain", r.Header("Content-Type"));
  EXPECT_EQ("file path: " + second + "\nfile size: 2000\n", r.body);

  r = EMap("&act=getmap");
  EXPECT_EQ(200, r.status);
  EXPECT_EQ("image/jpeg", r.Header("Content-Type"));
  EXPECT_EQ("2000", r.Header("Content-Length"));
  EXPECT_EQ("no-cache", r.Header("Pragma"));
  const std::string got = root.Path("/got.jpg");
  WriteFile(got, r.body);
  EXPECT_EQ(0, vigiltest::RunCommand("cmp '" + got + "' '" + second + "'"));

  // The first folder wins once its picture has bytes.
  WriteFile(root.Path("/etc/emap.jpg"), "abc");
  EXPECT_EQ("file path: " + root.Path("/etc/emap.jpg") + "\nfile size: 3\n", EMap("&act=getloc").body);
  EXPECT_EQ("abc", EMap("&act=getmap").body);
}

TEST_F(CgiEMapTest, ErrorPages) {
  WriteFile(root.Path("/etc/emap.jpg"), "");
  struct Case {
    const char* query;
    const char* why;
  } cases[] = {
      {"&act=getloc", "no E-map existed."},
      {"&act=getmap", "no E-map existed."},
      {"&act=GETMAP", "bad act"},
      {"&act=", "bad act"},
      {"", "no act"},
  };
  for (const Case& c : cases) {
    HttpReply r = EMap(c.query);
    EXPECT_EQ(200, r.status) << c.query;
    EXPECT_EQ("text/html", r.Header("Content-Type")) << c.query;
    EXPECT_EQ(EMapErrorPage(c.why), r.body) << c.query;
  }
}

TEST_F(CgiEMapTest, DeleteRunsTheAppliancesProgram) {
  const std::string program = root.Path("/usr/sbin/delmap");
  vigiltest::MakeDirs(root.Path("/usr/sbin"));
  const std::string ran = root.Path("/tmp/delmap-ran");
  struct Case {
    const char* what;
    std::string script;  // "" no program
    std::string reply;
  } cases[] = {
      {"exits 0", "#!/bin/sh\necho printed by delmap\necho \"$#\" > '" + ran + "'\nexit 0\n", "delete e-map ok.\n"},
      {"exits 1", "#!/bin/sh\necho \"$#\" > '" + ran + "'\nexit 1\n", "delete e-map failed.\n"},
      {"missing", "", "delete e-map failed.\n"},
  };
  for (const Case& c : cases) {
    unlink(ran.c_str());
    unlink(program.c_str());
    if (!c.script.empty()) {
      WriteFile(program, c.script);
      chmod(program.c_str(), 0755);
    }
    HttpReply r = EMap("&act=delmap");
    EXPECT_EQ("text/plain", r.Header("Content-Type")) << c.what;
    EXPECT_EQ(c.reply, r.body) << c.what;  // what the program prints stays out of the reply
    if (!c.script.empty()) {
      EXPECT_EQ("0\n", vigiltest::ReadFile(ran)) << c.what;  // run with no arguments
    }
  }
}

}  // namespace
