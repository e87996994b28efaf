// The POS-settings transfer through lighttpd, with the requests the
// browser's POS-settings control sends (download, one upload per file,
// commit) and the POS setup query. The POS folder "./pos" of the CGI's
// current folder is a link to a second file system, as on a recording disk.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/PosSetting.h"
#include "POS/TagFilter.h"
#include "cgi/CgiTestEnv.h"

using cgitest::Base64;
using cgitest::ErrorPage;
using cgitest::HeaderLines;
using vigiltest::HttpReply;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

typedef std::map<std::string, std::string> Files;

// A rule file's bytes as the control may hold them: CR LF and high bytes.
const std::string kRulesA = "[Version]\r\nVersion=3.3.0\r\n; caf\xc3\xa9 \xff\x80\r\n";

class CgiPosSettingsTest : public cgitest::CgiTest {
 protected:
  void SetUp() override {
    if (getcwd(oldCwd, sizeof(oldCwd)) == nullptr) oldCwd[0] = '\0';
    disk = root.MakeVolume();
    if (disk.empty()) GTEST_SKIP() << "no second file system for the POS folder";
    StartServer();
    vigiltest::MakeDirs(disk + "/pos");
    ASSERT_EQ(0, symlink((disk + "/pos").c_str(), (server->CgiBinDir() + "/pos").c_str()));
    // The rule reader looks in "./pos" of the current folder too.
    ASSERT_EQ(0, chdir(disk.c_str()));
  }
  void TearDown() override {
    if (oldCwd[0] && chdir(oldCwd) != 0) ADD_FAILURE() << "cwd not restored";
  }
  std::string Pos(const std::string& name = "") const { return disk + "/pos" + (name.empty() ? "" : "/" + name); }
  std::string Auth() const { return "Authorization=" + Base64(std::string("admin:") + cgitest::kAdminPassword); }

  // Every entry of the POS folder with its bytes ("<dir>" for a folder).
  Files Folder(const std::string& sub = "") {
    Files files;
    for (const auto& e : std::filesystem::directory_iterator(Pos(sub))) {
      const std::string name = e.path().filename().string();
      files[name] = e.is_directory() ? "<dir>" : ReadFile(e.path().string());
    }
    return files;
  }
  void Plant(const Files& files) {
    vigiltest::RunCommand("rm -rf '" + Pos() + "' && mkdir '" + Pos() + "'");
    for (const auto& f : files) {
      if (f.second == "<dir>") {
        vigiltest::MakeDirs(Pos(f.first));
      } else {
        WriteFile(Pos(f.first), f.second);
      }
    }
  }

  // The control's upload: every byte that is no ASCII letter or digit as
  // "%" and two lower-case hexadecimal digits.
  static std::string ControlEncoded(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
      if (isalnum(c) && c < 0x80) {
        out += static_cast<char>(c);
      } else {
        char hex[4];
        snprintf(hex, sizeof(hex), "%%%02x", c);
        out += hex;
      }
    }
    return out;
  }
  HttpReply Upload(const std::string& name, const std::string& length, const std::string& data,
                   const std::string& transaction) {
    return server->Post("cmd=pos_upload_setting", "Pos_File_Name=" + name + "&Pos_File_Length=" + length +
                                                      "&Pos_File_Data=" + ControlEncoded(data) + "&" + Auth() +
                                                      "&TransactionID=" + transaction);
  }
  HttpReply Commit(const std::string& transaction) {
    return server->Post("cmd=pos_commit_setting", Auth() + "&TransactionID=" + transaction);
  }
  HttpReply Download() { return server->Post("cmd=pos_download_setting", Auth()); }
  static std::string Page(const HttpReply& r) { return HeaderLines(r.Header("Content-Type")) + r.body; }

  std::string disk;
  char oldCwd[PATH_MAX];
};

std::string Block(const std::string& name, const std::string& bytes) {
  return "Content-Type: Pos_Files\r\nContent-FileName: " + name +
         "\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n" + bytes + "\r\n";
}
const char* const kEnd = "Content-Type: END_OF_TRANSMISSION\r\nContent-Length: 0\r\n\r\n";

// The client's reading of a download: the files of the blocks, false when
// it would abandon the download (no end block, a length of 0).
bool ClientReads(const std::string& stream, Files& files) {
  size_t pos = 0;
  for (;;) {
    const size_t end = stream.find("\r\n\r\n", pos);
    if (end == std::string::npos) return false;
    const std::string head = stream.substr(pos, end + 2 - pos);
    pos = end + 4;
    auto value = [&](const std::string& name) {
      const size_t at = head.find(name);
      if (at == std::string::npos) return std::string();
      const size_t from = at + name.size();
      return head.substr(from, head.find("\r\n", from) - from);
    };
    const std::string type = value("Content-Type: ");
    if (type == "END_OF_TRANSMISSION") return true;
    if (type != "Pos_Files") continue;
    const long length = atol(value("Content-Length: ").c_str());
    if (length <= 0) return false;
    files[value("Content-FileName: ")] = stream.substr(pos, static_cast<size_t>(length));
    pos += static_cast<size_t>(length) + 2;
  }
}

TEST_F(CgiPosSettingsTest, DownloadStream) {
  const std::string defaults = "[Version]\nVersion=3.3.0\n";
  WriteFile(root.Path("/etc/nvr/Default.ini"), defaults);
  struct Case {
    const char* name;
    Files folder;
    std::string stream;
  } cases[] = {
      {"rule files only, then Default.ini and the end",
       {{"A.ini", kRulesA}, {"B.txt", "b"}, {"B.ini.bak", "old"}, {"PosSetup.xml", "<x/>"}},
       Block("A.ini", kRulesA) + Block("Default.ini", defaults) + kEnd},
      {"an empty file", {{"E.ini", ""}}, Block("E.ini", "") + Block("Default.ini", defaults) + kEnd},
      {"a Default.ini of the folder, then the settings folder's",
       {{"Default.ini", "disk"}},
       Block("Default.ini", "disk") + Block("Default.ini", defaults) + kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plant(c.folder);
    HttpReply r = Download();
    EXPECT_EQ(200, r.status);
    EXPECT_EQ("text/html", r.Header("Content-Type"));
    EXPECT_EQ(c.stream, r.body);
  }
  // A rule file that cannot be read, and a link (the volume is shared: a
  // link could name any file): their names marked, nothing sent.
  Plant({});
  ASSERT_EQ(0, symlink("/nonexistent", Pos("C.ini").c_str()));
  WriteFile(root.Path("/etc/secret"), "secret");
  ASSERT_EQ(0, symlink(root.Path("/etc/secret").c_str(), Pos("L.ini").c_str()));
  unlink(root.Path("/etc/nvr/Default.ini").c_str());
  const std::string marked = Download().body;
  auto mark = [](const std::string& name) {
    return "Content-Type: Pos_Files\r\nContent-FileName: e-" + name + "\r\nContent-Length: 0\r\n\r\n";
  };
  // In the folder's listing order.
  EXPECT_TRUE(marked == mark("C.ini") + mark("L.ini") + kEnd || marked == mark("L.ini") + mark("C.ini") + kEnd)
      << marked;
  // No recording disk: no POS folder.
  unlink((server->CgiBinDir() + "/pos").c_str());
  EXPECT_EQ(ErrorPage("Can't open <em>Pos_Files</em>"), Page(Download()));
}

TEST_F(CgiPosSettingsTest, Upload) {
  const std::string lengthError = ErrorPage("Pos data Length Error<em>pos.ini</em>");
  const std::string noFolder = ErrorPage("Unable to locate the POS data directory");
  const std::string success = ErrorPage("Upload Success!!");
  struct Case {
    const char* name;
    std::string file, length, data, transaction;
    std::string page;
    std::string stored;  // "-": nothing
  } cases[] = {
      {"the whole file", "A.ini", std::to_string(kRulesA.size()), kRulesA, "7", success, kRulesA},
      {"4 bytes for 10: zeros after them", "A.ini", "10", "a\r\nb", "7", success,
       std::string("a\r\nb\0\0\0\0\0\0", 10)},
      {"12 bytes for 10: the first 10", "A.ini", "10", "0123456789ab", "7", success, "0123456789"},
      {"length 0", "A.ini", "0", "abc", "7", lengthError, "-"},
      {"length -1", "A.ini", "-1", "abc", "7", lengthError, "-"},
      {"length 2000000000", "A.ini", "2000000000", "abc", "7", lengthError, "-"},
      {"transaction ..", "A.ini", "3", "abc", "..", noFolder, "-"},
      {"transaction a/b", "A.ini", "3", "abc", "a%2fb", noFolder, "-"},
      {"transaction of 300 characters", "A.ini", "3", "abc", std::string(300, '9'), noFolder, "-"},
      {"a file name with /", "..%2fA.ini", "3", "abc", "7", noFolder, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plant({});
    HttpReply r = Upload(c.file, c.length, c.data, c.transaction);
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(c.page, Page(r));
    if (c.stored == "-") {
      EXPECT_EQ(Files{}, Folder());
    } else {
      EXPECT_EQ((Files{{c.file, c.stored}}), Folder(c.transaction));
    }
  }
  // A parameter missing.
  Plant({});
  HttpReply r =
      server->Post("cmd=pos_upload_setting", "Pos_File_Name=A.ini&Pos_File_Length=3&" + Auth() + "&TransactionID=7");
  EXPECT_EQ(lengthError, Page(r));
  // Links where the transaction folder or its file belongs: nothing written
  // through them.
  const std::string outside = root.Path("/outside");
  vigiltest::MakeDirs(outside);
  WriteFile(outside + "/A.ini", "keep");
  Plant({});
  ASSERT_EQ(0, symlink(outside.c_str(), Pos("9").c_str()));
  EXPECT_EQ(noFolder, Page(Upload("B.ini", "3", "abc", "9")));
  Plant({{"7", "<dir>"}});
  ASSERT_EQ(0, symlink((outside + "/A.ini").c_str(), Pos("7/A.ini").c_str()));
  r = Upload("A.ini", "3", "abc", "7");
  EXPECT_EQ(std::string::npos, r.body.find("Upload Success!!")) << r.body;
  EXPECT_EQ(Files({{"A.ini", "keep"}}), [&] {
    Files f;
    for (const auto& e : std::filesystem::directory_iterator(outside)) {
      f[e.path().filename().string()] = ReadFile(e.path().string());
    }
    return f;
  }());
  // A file that cannot be written: no success claimed.
  Plant({{"7", "<dir>"}, {"7/A.ini", "<dir>"}});
  r = Upload("A.ini", "3", "abc", "7");
  EXPECT_EQ(std::string::npos, r.body.find("Upload Success!!")) << r.body;
  EXPECT_NE(std::string::npos, r.body.find("<title>Error</title>")) << r.body;
}

TEST_F(CgiPosSettingsTest, Commit) {
  const std::string done = ErrorPage("Commit All Files In Pos Folder Done!! <em>pos.ini</em>");
  const std::string fail = ErrorPage("Commit All Files In Pos Folder Fail!! <em>pos.ini</em>");
  const Files rules = {{"A.ini", "old A"}, {"C.ini", "old C"}, {"Default.ini", "def"}, {"Z.ini.bak", "older"}};
  struct Case {
    const char* name;
    Files folder;
    std::string transaction;
    std::string page;
    Files after;
  } cases[] = {
      {"A.ini uploaded",
       [&] {
         Files f = rules;
         f["5"] = "<dir>";
         f["5/A.ini"] = "new A";
         f["5/notes.txt"] = "x";
         return f;
       }(),
       "5",
       done,
       {{"A.ini", "new A"}, {"A.ini.bak", "old A"}, {"C.ini.bak", "old C"}, {"Default.ini", "def"}}},
      {"nothing uploaded: every rule file a backup",
       rules,
       "6",
       done,
       {{"A.ini.bak", "old A"}, {"C.ini.bak", "old C"}, {"Default.ini", "def"}}},
      {"a file that cannot be copied: nothing changes",
       [&] {
         Files f = rules;
         f["5"] = "<dir>";
         f["5/A.ini"] = "new A";
         f["5/x.ini"] = "<dir>";
         return f;
       }(),
       "5", fail,
       [&] {
         Files f = rules;
         f["5"] = "<dir>";
         return f;
       }()},
      {"transaction ..", rules, "..", fail, rules},
      {"transaction a/b", rules, "a%2Fb", fail, rules},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plant(c.folder);
    HttpReply r = Commit(c.transaction);
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(c.page, Page(r));
    EXPECT_EQ(c.after, Folder());
  }
  // Links on the shared volume: a rule file that is a link is replaced by a
  // file of its own (the file it named untouched); a transaction folder
  // that is a link is not taken.
  WriteFile(root.Path("/etc/secret"), "secret");
  Plant({{"5", "<dir>"}, {"5/A.ini", "new A"}});
  ASSERT_EQ(0, symlink(root.Path("/etc/secret").c_str(), Pos("A.ini").c_str()));
  EXPECT_EQ(done, Page(Commit("5")));
  EXPECT_EQ("new A", ReadFile(Pos("A.ini")));
  struct stat st;
  ASSERT_EQ(0, lstat(Pos("A.ini").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ("secret", ReadFile(root.Path("/etc/secret")));
  const std::string outside = root.Path("/outside");
  vigiltest::MakeDirs(outside);
  WriteFile(outside + "/A.ini", "from elsewhere");
  Plant(rules);
  ASSERT_EQ(0, symlink(outside.c_str(), Pos("6").c_str()));
  EXPECT_EQ(fail, Page(Commit("6")));
  Files kept = rules;
  kept["6"] = "<dir>";  // the link, as the listing sees it
  EXPECT_EQ(kept, Folder());
  EXPECT_EQ("from elsewhere", ReadFile(outside + "/A.ini"));

  // No recording disk: nothing to do.
  unlink((server->CgiBinDir() + "/pos").c_str());
  EXPECT_EQ(done, Page(Commit("8")));
}

TEST_F(CgiPosSettingsTest, RoundTripKeepsTheRuleFiles) {
  // Rule files the POS rule writer made, and one with every byte value.
  Files before;
  const char* const names[] = {"Till 1", "Bar"};
  for (int i = 0; i < 2; ++i) {
    CTagFilterBase f;
    f.m_aFilterTable.push_back({"TOTAL\r\n", "<Transaction End>"});
    f.m_aFilterTable.push_back({std::string("caf\xc3\xa9 ").append(i + 1, 'x').c_str(), "<New Line>"});
    ASSERT_TRUE(f.SaveFilterRule(names[i], "3.3.0", FALSE));
  }
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  WriteFile(Pos("Bytes.ini"), all);
  for (const auto& e : std::filesystem::directory_iterator(Pos())) {
    before[e.path().filename().string()] = ReadFile(e.path().string());
  }
  ASSERT_EQ(3u, before.size());

  Files got;
  ASSERT_TRUE(ClientReads(Download().body, got));
  EXPECT_EQ(before, got);
  for (const auto& f : got) {
    HttpReply r = Upload(ControlEncoded(f.first), std::to_string(f.second.size()), f.second, "1234");
    EXPECT_NE(std::string::npos, r.body.find("Upload Success!!")) << f.first;
  }
  EXPECT_NE(std::string::npos, Commit("1234").body.find("Commit All Files In Pos Folder Done!!"));
  Files after = Folder();
  for (const auto& f : before) {
    EXPECT_EQ(f.second, after[f.first]) << f.first;
    EXPECT_EQ(f.second, after[f.first + ".bak"]) << f.first;
  }
  EXPECT_EQ(before.size() * 2, after.size());
  for (const char* name : names) {
    CTagFilterBase loaded;
    ASSERT_TRUE(loaded.BuildFilterRule(name, "3.3.0", FALSE)) << name;
    ASSERT_EQ(2u, loaded.m_aFilterTable.size());
    EXPECT_EQ("TOTAL\r\n", std::string(loaded.m_aFilterTable[0].Original.c_str()));
  }
}

TEST_F(CgiPosSettingsTest, Query) {
  const std::string head =
      HeaderLines("application/xml; charset=utf-8") + "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n";
  // The devices as the POS settings writer stores them: the second deleted.
  EPOS_Setting a, b;
  a.Name = "Front & back";
  a.IP = "10.0.0.5";
  a.TagFilterName = "Till 1";
  b.Status = "Deleted";
  b.Name = "Gone";
  WritePosSetupFile(Pos("PosSetup.xml").c_str(), {&a, &b});
  const std::string device0 =
      "    <POSSetting>\n        <POSName>Front &amp; back</POSName>        <IP>10.0.0.5</IP>"
      "        <SerialBox>KTX-R47</SerialBox>        <FilterName>Till 1</FilterName>    </POSSetting>\n";
  EXPECT_EQ(head + device0 + "</Root>\n", Page(AsAdmin("cmd=pos_query_setting")));

  // Numbered with a gap: the list ends at it. A bare "&" (no XML) is
  // escaped all the same.
  WriteFile(Pos("PosSetup.xml"),
            "<Pos00000>\n<Status> OK </Status>\n<Name>One & <two></Name>\n<IP>10.0.0.1;x</IP>\n"
            "<SerialBoxType>T</SerialBoxType>\n<TagFilterName>F</TagFilterName>\n</Pos00000>\n"
            "<Pos00002>\n<Status>OK</Status>\n<Name>Two</Name>\n</Pos00002>\n");
  EXPECT_EQ(head +
                "    <POSSetting>\n        <POSName>One &amp; &lt;two&gt;</POSName>        <IP>10.0.0.1</IP>"
                "        <SerialBox>T</SerialBox>        <FilterName>F</FilterName>    </POSSetting>\n</Root>\n",
            Page(AsAdmin("cmd=pos_query_setting")));

  unlink(Pos("PosSetup.xml").c_str());
  EXPECT_EQ(HeaderLines("text/html") +
                "<html><head><title>Error</title></head><body><h1>Get POS Settings failed(1)</h1></body></html>\n",
            Page(AsAdmin("cmd=pos_query_setting")));
}

}  // namespace
