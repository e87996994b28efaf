// The maintenance handlers, which only test builds name in the command
// table: the file listing of a volume folder and the dump-file handler.
// Volume 1 is a folder on another file system, as a mounted disk is.
#include <string>

#include "cgi/CgiTestEnv.h"

using vigiltest::FileExists;
using vigiltest::HttpReply;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

const char* const kEngPassword = "eng pw";

class CgiMaintenanceTest : public cgitest::CgiTest {
 protected:
  void SetUp() override {
    root.SetVolume("/VOLUME1", root.MakeVolume());
    vigiltest::Accounts accounts = cgitest::ApplianceAccounts();
    accounts.push_back({"engmode", kEngPassword});
    server.reset(new vigiltest::CCgiServer(root, VIGIL_BINARY, accounts));
    ASSERT_TRUE(server->Ok()) << server->Log();
  }
  std::string Eng(const std::string& query, const std::string& password = "eng+pw") {
    return AsAdmin("cmd=engmode&action=" + password + query).body;
  }
  std::string Dumps() const { return root.Path("/VOLUME1/.DUMPS"); }
  std::string Aside() const { return root.Path("/VOLUME1/.DUMPS.bak"); }
  bool IsFolder(const std::string& p) const { return vigiltest::RunCommand("test -d '" + p + "'") == 0; }
};

const char* const kMaintenanceXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n";

TEST_F(CgiMaintenanceTest, FolderListing) {
  const std::string folder = root.Path("/VOLUME1/f&g");
  vigiltest::MakeDirs(folder + "/d");
  for (const char* name : {"a.log", "b.txt", "c.log.1"}) WriteFile(folder + "/" + name, "x");
  struct Case {
    const char* query;
    std::string body;
  } cases[] = {
      {"volume=VOLUME1&folder=f%26g", std::string(kMaintenanceXmlHead) +
                                          "<Info><Volume>VOLUME1</Volume><Folder>f&amp;g</Folder></Info>\n"
                                          "<entity>b.txt</entity>\n</Root>\n"},
      {"volume=VOLUME1&folder=..", std::string(kMaintenanceXmlHead) + "</Root>\n"},
      {"volume=..&folder=etc", std::string(kMaintenanceXmlHead) + "</Root>\n"},
      {"volume=VOLUME1&folder=f%2Fg", std::string(kMaintenanceXmlHead) + "</Root>\n"},
      {"volume=VOLUME1", std::string(kMaintenanceXmlHead) + "</Root>\n"},
      {"volume=VOLUME1&folder=none",
       std::string(kMaintenanceXmlHead) + "<Info><Volume>VOLUME1</Volume><Folder>none</Folder></Info>\n</Root>\n"},
  };
  for (const Case& c : cases) {
    HttpReply r = AsAdmin(std::string("cmd=getallfilenames&") + c.query);
    EXPECT_EQ(c.body, r.body) << c.query;
    EXPECT_EQ("application/xml; charset=utf-8", r.Header("Content-Type")) << c.query;
  }
}

TEST_F(CgiMaintenanceTest, DebugSwitch) {
  struct Case {
    const char* query;
    const char* message;
  } refusals[] = {
      {"cmd=engmode&action=eng+pw", "no debug"},           {"cmd=engmode&debug=on", "no action"},
      {"cmd=engmode&debug=on&action=wrong", "bad action"}, {"cmd=engmode&debug=on&action=", "bad action"},
      {"cmd=engmode&debug=ON&action=eng+pw", "oops"},
  };
  for (const Case& c : refusals) {
    HttpReply r = AsAdmin(c.query);
    EXPECT_EQ(std::string("msg: ") + c.message + "\n", r.body) << c.query;
    EXPECT_EQ("text/plain", r.Header("Content-Type"));
  }
  EXPECT_FALSE(FileExists(Dumps()));

  EXPECT_EQ("msg: Enable Debug OK\n", Eng("&debug=on"));
  EXPECT_TRUE(IsFolder(Dumps()));
  WriteFile(Dumps() + "/core.1", "dump");
  EXPECT_EQ("msg: Disable Debug OK\n", Eng("&debug=off"));
  EXPECT_FALSE(FileExists(Dumps()));
  EXPECT_EQ("dump", ReadFile(Aside() + "/core.1"));
  EXPECT_EQ("msg: Enable Debug OK\n", Eng("&debug=on"));
  EXPECT_EQ("dump", ReadFile(Dumps() + "/core.1"));
  EXPECT_FALSE(FileExists(Aside()));

  // A file where the folder belongs is replaced by the folder.
  vigiltest::RunCommand("rm -r '" + Dumps() + "'");
  WriteFile(Dumps(), "not a folder");
  EXPECT_EQ("msg: Enable Debug OK\n", Eng("&debug=on"));
  EXPECT_TRUE(IsFolder(Dumps()));

  // An unmounted volume lies on the system's disk: nothing is switched.
  vigiltest::RunCommand("rm -r '" + Dumps() + "'");
  root.SetVolume("/VOLUME1", "");
  EXPECT_EQ("msg: Enable Debug OK\n", Eng("&debug=on"));
  EXPECT_FALSE(FileExists(Dumps()));
}

TEST_F(CgiMaintenanceTest, ListAndDownload) {
  vigiltest::MakeDirs(Dumps());
  vigiltest::MakeDirs(Aside());
  WriteFile(Dumps() + "/both", "from the dump folder");
  WriteFile(Aside() + "/big", std::string(3500000, 'b'));
  const std::string base = "/cgi-bin/cgi_main?cmd=engmode&debug=download&action=eng pw";
  HttpReply list = AsAdmin("cmd=engmode&action=eng+pw&debug=list_dump");
  EXPECT_EQ("text/html", list.Header("Content-Type"));
  EXPECT_EQ("<html><title>Dump List</title><body>\n<h3>Dump in /VOLUME1/.DUMPS</h3>\n<a href=\"" + base +
                "&dn=both\">both</a><br>\n<h3>Dump in /VOLUME1/.DUMPS.bak</h3>\n<a href=\"" + base +
                "&dn=big\">big</a> 3 Mbs<br>\n</body></html>",
            list.body);

  WriteFile(Aside() + "/both", "set aside");
  HttpReply got = AsAdmin("cmd=engmode&action=eng+pw&debug=download&dn=both");
  EXPECT_EQ("from the dump folder", got.body);
  EXPECT_EQ("application/octet-stream", got.Header("Content-Type"));
  EXPECT_EQ("attachment; filename=both;", got.Header("Content-Disposition"));
  EXPECT_EQ("20", got.Header("Content-Length"));
  EXPECT_EQ(std::string(3500000, 'b'), AsAdmin("cmd=engmode&action=eng+pw&debug=download&dn=big").body);
  WriteFile(root.Path("/VOLUME1/x"), "outside");
  for (const char* dn : {"..%2Fx", "..", ".", "missing"}) {
    EXPECT_EQ("msg: target is not found\n", Eng(std::string("&debug=download&dn=") + dn)) << dn;
  }
  EXPECT_EQ("msg: no target\n", Eng("&debug=download"));
}

}  // namespace
