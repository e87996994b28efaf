// The POS transfers' own login under many addresses: the state it leaves
// in the lock folder, IPv6 counted by its /64, and an owner whose address
// logged in before answered while others guess.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cgi/CgiTestEnv.h"

using cgitest::Base64;
using cgitest::kAdminPassword;
using vigiltest::HttpReply;

namespace {

class CgiPosLoginTest : public cgitest::CgiTest {
 protected:
  // The state files the login keeps in the lock folder.
  size_t StateFiles() {
    size_t n = 0;
    DIR* dir = opendir(root.Path("/var/run/nvr_lock").c_str());
    if (dir == nullptr) return 0;
    while (dirent* e = readdir(dir)) n += std::string(e->d_name).rfind("poslogin.", 0) == 0;
    closedir(dir);
    return n;
  }
  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(server->Port()) + "/cgi-bin/cgi_main?cmd=pos_download_setting";
  }
  // One attempt without credentials from each address, 30 at a time.
  void FromEach(const std::vector<std::string>& addresses) {
    std::string lines;
    for (const std::string& a : addresses) lines += a + "\n";
    const std::string list = root.Path("/tmp/addresses.txt");
    ASSERT_TRUE(vigiltest::WriteFile(list, lines));
    vigiltest::RunCommand("xargs -P 30 -L 1 sh -c 'curl -s -o /dev/null --max-time 60 --interface \"$0\" "
                          "--data-binary x=1 " + Url() + "' < '" + list + "'");
  }
};

TEST_F(CgiPosLoginTest, StateFilesStayBoundedHoweverManyAddressesCome) {
  StartServer();
  std::vector<std::string> first, second;
  for (int i = 0; i < 300; ++i) {
    first.push_back("127.0." + std::to_string(10 + i / 200) + "." + std::to_string(1 + i % 200));
    second.push_back("127.0." + std::to_string(20 + i / 200) + "." + std::to_string(1 + i % 200));
  }
  FromEach(first);
  const size_t afterFirst = StateFiles();
  FromEach(second);
  const size_t afterSecond = StateFiles();
  EXPECT_LT(afterFirst, 100u);
  EXPECT_LT(afterSecond, 100u);
  const std::string log = server->Log();
  size_t refused = 0;
  for (size_t at = log.find("POS transfer: "); at != std::string::npos; at = log.find("POS transfer: ", at + 1))
    ++refused;
  EXPECT_EQ(600u, refused) << "every attempt refused and logged";
  printf("state files after 300 addresses: %zu, after 600: %zu\n", afterFirst, afterSecond);
}

// Hosts of one IPv6 /64 count as one address; another /64 and an
// IPv4-mapped address do not share its count.
TEST_F(CgiPosLoginTest, AnIpv6Slash64CountsAsOneAddress) {
  auto attempt = [&](const std::string& address) {
    vigiltest::RunCgi(VIGIL_BINARY, {"REQUEST_METHOD=POST", "GATEWAY_INTERFACE=CGI/1.1", "CONTENT_LENGTH=3",
                                     "QUERY_STRING=cmd=pos_download_setting", "REMOTE_ADDR=" + address},
                      "x=1");
  };
  testing::internal::CaptureStderr();
  for (const char* host : {"1::1", "2::2", "ab:cd:ef:1", "ffff::", "0:0:0:5"})
    attempt(std::string("2001:db8:7:8:") + host);
  attempt("2001:db8:7:9::1");
  attempt("::ffff:127.0.0.9");
  attempt("127.0.0.9");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, said.find("from 2001:db8:7:8:0:0:0:5 (5 in a row)")) << said;
  EXPECT_NE(std::string::npos, said.find("from 2001:db8:7:9::1 (1 in a row)")) << said;
  EXPECT_NE(std::string::npos, said.find("from ::ffff:127.0.0.9 (1 in a row)")) << said;
  EXPECT_NE(std::string::npos, said.find("from 127.0.0.9 (2 in a row)")) << said;
  EXPECT_LE(StateFiles(), 4u);
}

// Twelve addresses guess the administrator's password, at a tenth of the
// delays, while its owner, who logged in from its own address before,
// logs in again five times: each answered. Then the account's turn is held
// as a guesser holds it through its delay: the owner is still answered, a
// new address with the right password waits the turn out and is refused.
// The held turn decides it, not the machine's pace: a login behind the
// account's turn would be refused at the turn's end however slow the run.
TEST_F(CgiPosLoginTest, GuessersElsewhereDoNotHoldBackAnAddressThatLoggedInBefore) {
  setenv("VIGIL_TEST_AUTH_DELAY_DIVISOR", "10", 1);  // 200 ms doubling to 3.2 s; a turn waits 6 s at most
  StartServer();
  const std::string right = "Authorization=" + Base64(std::string("admin:") + kAdminPassword);
  ASSERT_EQ(200, server->Post("cmd=pos_download_setting", right).status);
  std::string guessers;
  for (int i = 1; i <= 12; ++i) {
    guessers += "(end=$(($(date +%s) + 16)); while [ $(date +%s) -lt $end ]; do curl -s -o /dev/null --max-time 60 "
                "--interface 127.0.30." + std::to_string(i) + " --data-binary 'Authorization=" +
                Base64("admin:guess" + std::to_string(i)) + "' " + Url() + "; done) & ";
  }
  std::thread guessing([&] { vigiltest::RunCommand(guessers + "wait"); });
  std::this_thread::sleep_for(std::chrono::seconds(4));  // the account's delay is at its longest by now
  std::vector<double> took;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const HttpReply r = server->Post("cmd=pos_download_setting", right);
    took.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_EQ(200, r.status) << i;
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  guessing.join();
  const int turn = open(root.Path("/var/run/nvr_lock/poslogin.user.admin.lck").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(turn, 0) << "the account's turn file, made by the guesses";
  ASSERT_EQ(0, flock(turn, LOCK_EX));
  const auto heldFrom = std::chrono::steady_clock::now();
  EXPECT_EQ(200, server->Post("cmd=pos_download_setting", right).status) << "the owner, the account's turn held";
  const double ownerTook = std::chrono::duration<double>(std::chrono::steady_clock::now() - heldFrom).count();
  std::string newcomer;
  vigiltest::RunCommand("curl -s -o /dev/null -w '%{http_code}' --max-time 60 --interface 127.0.40.1 "
                        "--data-binary '" + right + "' " + Url(), &newcomer);
  close(turn);
  EXPECT_NE("200", newcomer) << "a new address waits for the account's turn";
  const std::string log = server->Log();
  size_t guesses = 0;
  for (size_t at = log.find("wrong credentials from 127.0.30."); at != std::string::npos;
       at = log.find("wrong credentials from 127.0.30.", at + 1))
    ++guesses;
  EXPECT_GT(guesses, 3u) << "the guessers were checked: " << log;
  EXPECT_NE(std::string::npos, log.find("refused unchecked from 127.0.40.1, too many attempts waiting")) << log;
  printf("owner's logins took %.2f %.2f %.2f %.2f %.2f s while %zu guesses were checked, %.2f s with the turn held\n",
         took[0], took[1], took[2], took[3], took[4], guesses, ownerTook);
}

}  // namespace
