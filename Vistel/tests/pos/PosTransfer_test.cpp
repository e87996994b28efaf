// The rule-file transfers against the scripted recorder CGI: what lands in
// the local POS folder, what each request carries byte for byte, and the
// replies and streams that must fail a transfer without writing elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Vistel/pos/PosTransfer.h"
#include "Vistel/tests/pos/FakePosCgi.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using postest::CFakePosCgi;
using vistel::CPosSettingTransfer;

// Runs real transfers against a scripted CGI process and compares local files, raw request bytes
// and return values. TransferRig joins a temporary data folder, the CGI and the transfer object; a
// test puts files in the folder or scripts a reply, runs one transfer, then reads back the folder
// or the recorded requests. Replies are numbered by connection, so a rig shared by several cases
// has to keep its counter in step with the connections made. The authorization helpers are checked
// on their own first, since the transfers carry their result.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
// The stream is a temporary that closes at the end of the statement, so the bytes are on disk
// before a transfer reads the folder.
void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A set makes the comparison independent of directory order. With the error code, a folder that
// cannot be opened gives an empty set instead of an exception.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.insert(e.path().filename().string());
  return out;
}

// Undoes the percent-encoding of a body value.
std::string Decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Needs two characters after the '%'. For "%2d" the digits "2d" become byte 0x2d, and i skips
    // them so they are not copied too. A '%' too near the end is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Members are built in declaration order: the folder, then the CGI, whose constructor waits for
// its port line, then the transfer. The constructor body can therefore already ask for the port.
struct TransferRig {
  TransferRig() : data("vistel-posdata") {
    xfer.SetServer("127.0.0.1", cgi.Port());
    // The path is passed with its trailing slash; the rule files are then expected in the "pos"
    // folder below it.
    xfer.SetAppDataPath(data.Path() + "/");
    xfer.SetAuthorization(vistel::MakePosAuthorization("admin", "s3cret"));
    xfer.SetTransactionId(4242);
    // Short enough that the replies held open for 4000 ms run into this limit first.
    xfer.SetWaitMs(1500);
    fs::create_directories(Pos());
  }
  std::string Pos() const { return data.Path() + "/pos"; }
  clienttest::CTempFolder data;
  CFakePosCgi cgi;
  CPosSettingTransfer xfer;
};

TEST(PosAuthorization, Base64OfUserColonPasswordWithinTheLimits) {
  const std::string u31(31, 'u'), p31(31, 'p');
  // User and password may each have up to 31 characters; 32 in either gives an empty value. One of
  // the two may be empty, but both together give nothing.
  struct Case {
    std::string user, password, expected;
  } cases[] = {
      {"admin", "s3cret", "YWRtaW46czNjcmV0"},
      {"viewer", "", "dmlld2VyOg=="},  // an empty password still gives a value
      {"", "pw", "OnB3"},
      {"", "", ""},
      {std::string(32, 'u'), "p", ""},
      {"u", std::string(32, 'p'), ""},
      {std::string(32, 'u'), std::string(32, 'p'), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, vistel::MakePosAuthorization(c.user, c.password)) << c.user.size() << "/" << c.password;
  // 63 bytes make 84 characters: still one line.
  const std::string longest = vistel::MakePosAuthorization(u31, p31);
  // 31 + 1 + 31 bytes are 63, which is 21 groups of three and so 84 characters without padding.
  EXPECT_EQ(84u, longest.size());
  EXPECT_EQ(std::string::npos, longest.find_first_of("\r\n"));
}

TEST(PosAuthorization, PercentEncodingKeepsOnlyLettersAndDigits) {
  EXPECT_EQ("a%20b%2dc", vistel::PercentEncodePosData("a b-c"));
  // The explicit length 11 carries the string past its zero byte. Hex digits are expected in lower
  // case, and bytes above 0x7f become a single escape.
  EXPECT_EQ("Zz09%00%ff%2b%2f%3d%0d%0a", vistel::PercentEncodePosData(std::string("Zz09\0\xff+/=\r\n", 11)));
}

TEST(PosTransfer, DownloadLeavesExactlyTheSentFiles) {
  TransferRig rig;
  // Three kinds of existing file: a rule file that was not sent and must go, the default file that
  // must stay, and a file that is no rule file and must stay.
  Put(rig.Pos() + "/Old.ini", "old");
  Put(rig.Pos() + "/Default.ini", "kept default");
  Put(rig.Pos() + "/notes.txt", "not a rule file");
  // The explicit length keeps the bytes behind the zero, and the blank line inside resembles the
  // end of a header block. The file has to be taken by its announced length.
  const std::string binary("[Info]\r\n\r\n\0\x01\xff tail", 17);
  rig.cgi.Reply(0, postest::CgiHead() + postest::FileBlock("Shop A.ini", "Version=1\r\n") +
                       postest::FileBlock("B.ini", binary) + postest::EndBlock());
  ASSERT_EQ(1, rig.xfer.DownloadPosSettings());

  EXPECT_EQ((std::set<std::string>{"Shop A.ini", "B.ini", "Default.ini", "notes.txt"}), Names(rig.Pos()));
  EXPECT_EQ("Version=1\r\n", Slurp(rig.Pos() + "/Shop A.ini"));
  EXPECT_EQ(binary, Slurp(rig.Pos() + "/B.ini"));
  EXPECT_EQ("kept default", Slurp(rig.Pos() + "/Default.ini"));

  const auto reqs = rig.cgi.Requests();
  ASSERT_EQ(1u, reqs.size());
  // "Authorization=" has 14 characters and the value 16, hence the length 30. The line end after
  // the body is not counted and shows up as the tail.
  EXPECT_EQ(
      "POST /cgi-bin/cgi_main?cmd=pos_download_setting HTTP/1.0\r\nContent-Length: 30\r\n"
      "Cache-Control: no-cache",
      reqs[0].head);
  EXPECT_EQ("Authorization=YWRtaW46czNjcmV0", reqs[0].body);
  EXPECT_EQ("\r\n", reqs[0].tail);
}

TEST(PosTransfer, BadDownloadStreamsFailAndWriteNothingOutside) {
  const std::string head = postest::CgiHead();
  const std::string good = postest::FileBlock("good.ini", "x");
  // Takes the announced length as text, separate from the bytes, so a case can make the two
  // disagree or use a number that is out of range.
  auto announced = [](const std::string& name, const std::string& length, const std::string& bytes) {
    return "Content-Type: Pos_Files\r\nContent-FileName: " + name + "\r\nContent-Length: " + length + "\r\n\r\n" +
           bytes + "\r\n";
  };
  struct Case {
    const char* what;
    std::string reply;
    int holdMs;
  } cases[] = {
      {"length 0", head + announced("a.ini", "0", "") + postest::EndBlock(), 0},
      {"unreadable file", head + announced("e-a.ini", "0", "") + postest::EndBlock(), 0},
      {"no end block", head + good, 0},
      {"401 page", postest::Refused(), 0},
      {"parent path", head + announced("../x.ini", "1", "x") + postest::EndBlock(), 0},
      {"sub-folder", head + announced("a/b.ini", "1", "x") + postest::EndBlock(), 0},
      {"drive", head + announced("C:\\x.ini", "1", "x") + postest::EndBlock(), 0},
      {"not a rule file", head + announced("x.exe", "1", "x") + postest::EndBlock(), 0},
      {"empty name", head + announced("", "1", "x") + postest::EndBlock(), 0},
      {"300 characters", head + announced(std::string(296, 'n') + ".ini", "1", "x") + postest::EndBlock(), 0},
      {"control character",
       head +
           announced("a\x01"
                     "b.ini",
                     "1", "x") +
           postest::EndBlock(),
       0},
      {"length -1", head + announced("a.ini", "-1", "x") + postest::EndBlock(), 0},
      {"length 2^31", head + announced("a.ini", "2147483648", "x") + postest::EndBlock(), 0},
      {"more than sent, closed", head + announced("a.ini", "100", "short"), 0},
      {"more than sent, held open", head + announced("a.ini", "100", "short"), 4000},
      {"header block over 64 KiB", head + "Content-Type: Pos_Files\r\nX: " + std::string(70000, 'h'), 0},
      {"end block held open", head + good, 4000},
  };
  // All cases share one folder and one CGI, so anything a case wrote outside would also be seen by
  // the cases after it.
  TransferRig rig;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reply is filed under the number of the next connection, which works only while each
    // download opens exactly one.
    rig.cgi.Reply(n, c.reply);
    if (c.holdMs) rig.cgi.Hold(n, c.holdMs);
    ++n;
    EXPECT_EQ(0, rig.xfer.DownloadPosSettings());
    // A name such as "../x.ini" would land beside "pos", so that folder has to remain the only
    // entry.
    EXPECT_EQ(std::set<std::string>{"pos"}, Names(rig.data.Path()));
    // A complete block may be stored before the stream turns out to lack its end, so good.ini is
    // tolerated. An empty folder passes as well.
    for (const std::string& name : Names(rig.Pos())) EXPECT_EQ("good.ini", name);
  }
  // Confirms one connection for each case; otherwise later cases would have met the wrong reply.
  EXPECT_EQ(n, static_cast<int>(rig.cgi.Requests().size()));
}

TEST(PosTransfer, UploadSendsEachRuleFileOnItsOwnConnection) {
  TransferRig rig;
  std::string binary;
  // Every byte value once, so the encoding is tested for zero, line ends, '%' and '&' together.
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  Put(rig.Pos() + "/abc.ini", "a b-c");
  // The upper-case extension counts as a rule file as well, and the name has to travel with its
  // case unchanged.
  Put(rig.Pos() + "/Bin.INI", binary);
  Put(rig.Pos() + "/Default.ini", "never sent");
  Put(rig.Pos() + "/.hidden.ini", "never sent");
  Put(rig.Pos() + "/notes.txt", "never sent");
  ASSERT_EQ(1, rig.xfer.UploadPosSetting());

  const auto reqs = rig.cgi.Requests();
  ASSERT_EQ(2u, reqs.size());
  // Keyed by file name, because the order in which the files are sent is not part of the check.
  std::map<std::string, postest::CgiRequest> byName;
  for (const auto& r : reqs) {
    EXPECT_EQ(0u, r.head.find("POST /cgi-bin/cgi_main?cmd=pos_upload_setting HTTP/1.0\r\n"));
    EXPECT_EQ(static_cast<int>(r.body.size()), r.declaredLength);
    EXPECT_EQ("\r\n", r.tail);
    EXPECT_EQ("YWRtaW46czNjcmV0", r.Param("Authorization"));
    EXPECT_EQ("4242", r.Param("TransactionID"));
    byName[r.Param("Pos_File_Name")] = r;
  }
  ASSERT_EQ(1u, byName.count("abc.ini"));
  // The length counts the file's 5 raw bytes, not the 9 characters of the encoded data.
  EXPECT_EQ("5", byName["abc.ini"].Param("Pos_File_Length"));
  EXPECT_EQ("a%20b%2dc", byName["abc.ini"].Param("Pos_File_Data"));
  ASSERT_EQ(1u, byName.count("Bin.INI"));
  EXPECT_EQ("256", byName["Bin.INI"].Param("Pos_File_Length"));
  EXPECT_EQ(binary, Decode(byName["Bin.INI"].Param("Pos_File_Data")));
}

TEST(PosTransfer, AnAuthorizationWithPlusAndSlashTravelsEncoded) {
  TransferRig rig;
  // This user and ':' encode to "Pz8+Og==": '+' and '=' must not reach the
  // CGI raw.
  rig.xfer.SetAuthorization(
      vistel::MakePosAuthorization("?"
                                   "?>",
                                   ""));
  ASSERT_EQ(1, rig.xfer.CommitPosSettings());
  const auto reqs = rig.cgi.Requests();
  ASSERT_EQ(1u, reqs.size());
  // Only the value is encoded; the '=' and '&' that separate the parameters stay raw.
  EXPECT_EQ("Authorization=Pz8%2bOg%3d%3d&TransactionID=4242", reqs[0].body);
}

TEST(PosTransfer, AnEmptyFolderUploadsNothingAndStillCommits) {
  TransferRig rig;
  // With no rule file there is nothing to connect for, and that counts as success. The commit does
  // not depend on an upload before it.
  EXPECT_EQ(1, rig.xfer.UploadPosSetting());
  EXPECT_TRUE(rig.cgi.Requests().empty());
  EXPECT_EQ(1, rig.xfer.CommitPosSettings());
  const auto reqs = rig.cgi.Requests();
  ASSERT_EQ(1u, reqs.size());
  EXPECT_EQ("pos_commit_setting", reqs[0].Command());
  EXPECT_EQ("Authorization=YWRtaW46czNjcmV0&TransactionID=4242", reqs[0].body);
  EXPECT_EQ("\r\n", reqs[0].tail);
}

TEST(PosTransfer, UploadRepliesWithoutSuccessStopTheRun) {
  struct Case {
    const char* what;
    std::string reply;
  } cases[] = {
      {"error page", postest::CgiPage("Unable to locate the POS data directory")},
      {"401 page", postest::Refused()},
      {"nothing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each case starts the connection numbers at 0 again and brings back both files.
    TransferRig rig;
    Put(rig.Pos() + "/a.ini", "1");
    Put(rig.Pos() + "/b.ini", "2");
    // Only the first connection gets this reply. Whichever file goes first, its failure has to end
    // the run.
    rig.cgi.Reply(0, c.reply);
    EXPECT_EQ(0, rig.xfer.UploadPosSetting());
    EXPECT_EQ(1u, rig.cgi.Requests().size());  // the second file is not sent
  }
  TransferRig closed;
  Put(closed.Pos() + "/a.ini", "1");
  // Replaces the CGI's port with one where no listener is expected, so the failure comes from the
  // connection and not from a reply.
  closed.xfer.SetServer("127.0.0.1", 1);
  EXPECT_EQ(0, closed.xfer.UploadPosSetting());
}

TEST(PosTransfer, CommitRepliesAsOneTable) {
  const std::string done = "Commit All Files In Pos Folder Done!! <em>pos.ini</em>";
  const std::string fail = "Commit All Files In Pos Folder Fail!! <em>pos.ini</em>";
  // Success needs the done text, no fail text and a complete page. The two last cases contain the
  // done text but never close the page: one simply ends, the other runs on for 1100 * 1024 =
  // 1126400 bytes, over the 1048576 of 1 MiB.
  struct Case {
    const char* what;
    std::string reply;
    int expected;
  } cases[] = {
      {"done", postest::CgiPage(done), 1},
      {"fail", postest::CgiPage(fail), 0},
      {"neither", postest::CgiPage("Upload Success!!"), 0},
      {"both", postest::CgiPage(fail + done), 0},
      {"401 page", postest::Refused(), 0},
      {"over 1 MiB without the end", postest::CgiHead() + done + std::string(1100 * 1024, 'x'), 0},
      {"closed before the end", postest::CgiHead() + done, 0},
  };
  TransferRig rig;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter advances with each commit, matching the one connection a commit makes.
    rig.cgi.Reply(n++, c.reply);
    EXPECT_EQ(c.expected, rig.xfer.CommitPosSettings());
  }
}

}  // namespace
