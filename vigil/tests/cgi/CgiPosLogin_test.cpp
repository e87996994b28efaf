// The POS transfers' own login under many addresses: the state it leaves
// in the lock folder, IPv6 counted by its /64, and an owner whose address
// logged in before answered while others guess.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cgi/CgiPosLogin.h"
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
    vigiltest::RunCommand(
        "xargs -P 30 -L 1 sh -c 'curl -s -o /dev/null --max-time 60 --interface \"$0\" "
        "--data-binary x=1 " +
        Url() + "' < '" + list + "'");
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
    vigiltest::RunCgi(VIGIL_BINARY,
                      {"REQUEST_METHOD=POST", "GATEWAY_INTERFACE=CGI/1.1", "CONTENT_LENGTH=3",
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

// Two addresses guess one account's password, the second while the
// first's check still runs: the second is checked only after the first's
// check ended and its refusal's delay passed, however long that check took.
TEST_F(CgiPosLoginTest, AnAccountsNextCheckWaitsForASlowCheckToEnd) {
  setenv("VIGIL_TEST_AUTH_DELAY_DIVISOR", "10", 1);  // a first refusal waits 200 ms
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  int lines[2], began[2];
  ASSERT_EQ(0, pipe(lines));
  ASSERT_EQ(0, pipe(began));
  auto msNow = [] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  // Each attempt in a process of its own, as the web server runs them; its
  // check's start and end go to the pipe. The second comes while the
  // first's check runs.
  auto attempt = [&](const char* address, int checkMs) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("REMOTE_ADDR", address, 1);
      CgiPosLoginChecked("admin", [&] {
        const double from = msNow();
        if (write(began[1], "b", 1) != 1) _exit(2);
        std::this_thread::sleep_for(std::chrono::milliseconds(checkMs));
        char line[96];
        const int n = snprintf(line, sizeof(line), "%s %.1f %.1f\n", address, from, msNow());
        if (write(lines[1], line, n) != n) _exit(2);
        return false;
      });
      _exit(0);
    }
    return pid;
  };
  const pid_t slow = attempt("127.0.50.1", 900);
  char mark = 0;
  ASSERT_EQ(1, read(began[0], &mark, 1));
  const pid_t next = attempt("127.0.50.2", 0);
  close(lines[1]);
  close(began[1]);
  close(began[0]);
  for (pid_t pid : {slow, next}) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(lines[0], buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(lines[0]);
  // Each address's check: its start and end, whichever wrote first.
  double from[2] = {-1, -1}, to[2] = {-1, -1};
  char address[32];
  double a = 0, b = 0;
  for (const char* at = text.c_str(); sscanf(at, "%31s %lf %lf", address, &a, &b) == 3; at = strchr(at, '\n') + 1) {
    const int i = std::string(address) == "127.0.50.1" ? 0 : 1;
    from[i] = a;
    to[i] = b;
  }
  ASSERT_TRUE(from[0] >= 0 && from[1] >= 0) << "both were checked: " << text;
  EXPECT_GE(from[1], to[0] + 150) << "the second check began " << from[1] - to[0]
                                  << " ms after the first ended: " << text;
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
    guessers +=
        "(end=$(($(date +%s) + 16)); while [ $(date +%s) -lt $end ]; do curl -s -o /dev/null --max-time 60 "
        "--interface 127.0.30." +
        std::to_string(i) + " --data-binary 'Authorization=" + Base64("admin:guess" + std::to_string(i)) + "' " +
        Url() + "; done) & ";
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
  vigiltest::RunCommand(
      "curl -s -o /dev/null -w '%{http_code}' --max-time 60 --interface 127.0.40.1 "
      "--data-binary '" +
          right + "' " + Url(),
      &newcomer);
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

// One attempt run as the web server runs it for a client at address, with
// the body's credentials for account and password ("" : none); true when
// it was let through, *took its seconds.
bool Attempt(const std::string& address, const std::string& account, const std::string& password,
             double* took = nullptr) {
  const std::string body = account.empty() ? "x=1" : "Authorization=" + Base64(account + ":" + password);
  const auto start = std::chrono::steady_clock::now();
  const std::string out = vigiltest::RunCgi(
      VIGIL_BINARY,
      {"REQUEST_METHOD=POST", "GATEWAY_INTERFACE=CGI/1.1", "CONTENT_LENGTH=" + std::to_string(body.size()),
       "QUERY_STRING=cmd=pos_download_setting", "REMOTE_ADDR=" + address},
      body);
  if (took) *took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return !out.empty() && out.find("Status: 401") == std::string::npos;
}

// Senders that repeat one kind of attempt, each from its own address,
// until stopped.
class CSenders {
 public:
  CSenders(const std::vector<std::string>& addresses, const std::string& account, const std::string& password) {
    for (const std::string& a : addresses)
      m_threads.emplace_back([this, a, account, password] {
        while (!m_stop) {
          Attempt(a, account, password);
          ++m_sent;
        }
      });
  }
  ~CSenders() { Stop(); }
  int Stop() {
    m_stop = true;
    for (std::thread& t : m_threads)
      if (t.joinable()) t.join();
    return m_sent;
  }
  int Sent() const { return m_sent; }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_sent{0};
  std::vector<std::thread> m_threads;
};

class CgiPosLoginCrowdTest : public CgiPosLoginTest {
 protected:
  void SetUp() override {
    setenv("VIGIL_TEST_AUTH_DELAY_DIVISOR", "10", 1);  // 200 ms doubling to 3.2 s; a check waits 6 s at most
    vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  }
  // Five logins with the right password, each from address(i): how many
  // were let through, their times in *took.
  int RightLogins(const std::function<std::string(int)>& address, std::vector<double>* took) {
    int through = 0;
    for (int i = 0; i < 5; ++i) {
      double t = 0;
      through += Attempt(address(i), "admin", kAdminPassword, &t);
      took->push_back(t);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return through;
  }
};

// Every slot counts one of 300 /64s, so every new address shares the
// crowd's file; twelve senders without credentials keep it counting. A new
// address with the right password is answered at once all the same: no
// refusal's delay holds the file it shares.
TEST_F(CgiPosLoginCrowdTest, ACrowdWithoutCredentialsKeepsNoRightPasswordOut) {
  std::vector<std::thread> marking;
  std::atomic<int> next{0};
  for (int t = 0; t < 60; ++t)
    marking.emplace_back([&] {
      for (int i; (i = next++) < 300;) Attempt("2001:db8:100:" + std::to_string(i) + "::1", "", "");
    });
  for (std::thread& t : marking) t.join();
  std::vector<std::string> crowd;
  for (int i = 0; i < 12; ++i) crowd.push_back("2001:db8:200:" + std::to_string(i) + "::1");
  CSenders senders(crowd, "", "");
  std::this_thread::sleep_for(std::chrono::seconds(4));  // the crowd's delay at its longest
  std::vector<double> took;
  const int through = RightLogins([](int i) { return "2001:db8:300:" + std::to_string(i) + "::1"; }, &took);
  const int sent = senders.Stop();
  printf("right logins from new addresses took %.2f %.2f %.2f %.2f %.2f s while the crowd sent %d; %zu state files\n",
         took[0], took[1], took[2], took[3], took[4], sent, StateFiles());
  EXPECT_EQ(5, through);
  for (double t : took) EXPECT_LT(t, 3.2) << "within the longest delay";
  EXPECT_GT(sent, 12);
  EXPECT_LT(StateFiles(), 70u);
}

// The owner logged in once from its address; two hosts of its /64 guess the
// password. They are no known address: the owner is answered at once.
TEST_F(CgiPosLoginCrowdTest, GuessersInTheOwnersSlash64DoNotKeepTheOwnerOut) {
  const std::string owner = "2001:db8:1:2::10";
  ASSERT_TRUE(Attempt(owner, "admin", kAdminPassword));
  CSenders guessers({"2001:db8:1:2::66", "2001:db8:1:2::67"}, "admin", "guess");
  std::this_thread::sleep_for(std::chrono::seconds(4));  // the account's delay at its longest
  std::vector<double> took;
  const int through = RightLogins([&](int) { return owner; }, &took);
  const int guesses = guessers.Stop();
  printf("the owner's logins took %.2f %.2f %.2f %.2f %.2f s while %d guesses came from its /64\n", took[0], took[1],
         took[2], took[3], took[4], guesses);
  EXPECT_EQ(5, through);
  for (double t : took) EXPECT_LT(t, 1.6) << "at once, not behind a guess's delay";
  EXPECT_GT(guesses, 2);
}

// Two known addresses keep their own counts, whichever logs in last: A's
// first mistake costs the first delay, B's fifth the longest.
TEST_F(CgiPosLoginCrowdTest, EachKnownAddressKeepsItsOwnCount) {
  const std::string a = "2001:db8:a::1", b = "2001:db8:b::1";
  ASSERT_TRUE(Attempt(a, "admin", kAdminPassword));
  ASSERT_TRUE(Attempt(b, "admin", kAdminPassword));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Attempt(b, "admin", "typo"));
  ASSERT_TRUE(Attempt(a, "admin", kAdminPassword));
  double aTook = 0, bTook = 0;
  EXPECT_FALSE(Attempt(a, "admin", "typo", &aTook));
  EXPECT_FALSE(Attempt(b, "admin", "typo", &bTook));
  printf("A's first mistake took %.2f s, B's fifth %.2f s\n", aTook, bTook);
  EXPECT_LT(aTook, 1.6);
  EXPECT_GE(bTook, 3.2);
  ASSERT_TRUE(Attempt(b, "admin", kAdminPassword)) << "B's own delay has passed";

  // The known list keeps its newest 32, and their files alone (an
  // address's second login makes its file).
  for (int i = 0; i < 40; ++i)
    for (int k = 0; k < 2; ++k)
      ASSERT_TRUE(Attempt("2001:db8:c::" + std::to_string(i + 1), "admin", kAdminPassword)) << i;
  size_t known = 0;
  DIR* dir = opendir(root.Path("/var/run/nvr_lock").c_str());
  ASSERT_NE(nullptr, dir);
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    known += name.rfind("poslogin.known.", 0) == 0 && name != "poslogin.known.lck";
  }
  closedir(dir);
  EXPECT_EQ(known, 32u);
  EXPECT_LT(StateFiles(), 100u);
}

}  // namespace
