// The dynamic-DNS updater in-process, against the Python check service and
// update interfaces on 127.0.0.2, with a manual wall clock.
#include "services/DDNSUpdater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "DDNSPeer.h"
#include "base/Base64Utils.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "support/TestRoot.h"

namespace {

using ddnstest::CDDNSPeer;
using ddnstest::kHost;
using ddnstest::kPublicIp;

// The encoder takes a writable buffer, so the text is copied first. The array it returns is
// released with free, which is why the result is copied into a string before that call.
std::string Base64(const std::string& text) {
  CBase64Utils b64;
  std::string copy = text;
  char* out = b64.Encode(&copy[0], static_cast<int>(copy.size()), false);
  std::string result = out;
  free(out);
  return result;
}

// Time stands still here unless a test moves it: the updater reads the manual clock through
// m_override, so sixteen minutes pass in one call and an interval can be probed one second before
// and exactly at its end. The peer counts requests over the whole test, across every updater made
// in it, so tests take a count first and compare with that.
class DDNSUpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_peer.Ok()) << "the Python peer did not start";
    // Mid-morning, so hours of steps stay in one day's assertion log.
    m_clock.SetWallSeconds(vigiltest::LocalTimeOf(2026, 3, 10, 9, 0, 0));
  }

  // An enabled updater for provider, aimed at the peer.
  void Configure(CDDNSUpdater& u, const char* provider, const char* host = kHost) {
    DDNSEndpoints e;
    // One address serves all three roles, so both the checks and the updates of either provider
    // land in the same peer, which counts them apart.
    e.check = e.dynDns = e.dtDns = {"127.0.0.2", static_cast<DWORD>(m_peer.Port())};
    u.SetDDNSEndpoints(e);
    u.SetDDNSEnabled(TRUE);
    u.SetDDNSServer(provider);
    u.SetDDNSUsername("user");
    u.SetDDNSPassword("pass");
    u.SetDDNSHostname(host);
  }
  // One step, then the requests it made: {checks, updates} so far.
  std::pair<size_t, size_t> Step(CDDNSUpdater& u) {
    // Sync stands between the step and the counts, and tests that call Update themselves keep the
    // same order. The totals belong to the peer and not to u, so a second updater starts from what
    // the first one left.
    u.Update();
    m_peer.Sync();
    return {m_peer.Checks(), m_peer.Updates()};
  }
  // The clock advances in milliseconds. The cast comes before the multiplication, so the product
  // is formed in 64 bits: 960 seconds become 960000.
  void AdvanceSeconds(int s) { m_clock.Advance(static_cast<uint64_t>(s) * 1000); }
  std::string AssertLog() { return vigiltest::ReadFile(QvAssertLogPath()); }

  vigiltest::CTestRoot m_root;
  CQvManualClock m_clock;
  // Holds the address of m_clock, so it must stay declared after it: members are destroyed in
  // reverse order, and the override then ends while the clock still exists.
  CQvClockOverride m_override{&m_clock};
  CDDNSPeer m_peer;
};

using Steps = std::pair<size_t, size_t>;

TEST(DDNSCheckIP, AcceptsThreeCountedDotsOfDigits) {
  struct Case {
    const char* text;
    BOOL ok;
  } cases[] = {
      {"10.99.0.9", TRUE},   {"10.99.0.9.", TRUE},  {"1..2.3", TRUE},     {"999.1.1.1", TRUE},
      {"10.99.0.", FALSE},   {".10.99.0.9", FALSE}, {"1.2.3.4.5", FALSE}, {"", FALSE},
      {"10.99.0.9a", FALSE}, {"2024", FALSE},       {"1.2.3.4 ", FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ok, CDDNSUpdater::CheckIP(c.text)) << "\"" << c.text << "\"";
}

TEST(DDNSLookups, HostNameToDottedAddress) {
  EXPECT_EQ("127.0.0.3", std::string(CDDNSUpdater::GetIPFromHostname("127.0.0.3")));
  EXPECT_EQ("127.0.0.1", std::string(CDDNSUpdater::GetIPFromHostname("localhost")));
  // An empty name and a null pointer both end as an empty string, the same result as a failed
  // lookup, so callers have one case to handle.
  EXPECT_EQ("", std::string(CDDNSUpdater::GetIPFromHostname("")));
  EXPECT_EQ("", std::string(CDDNSUpdater::GetIPFromHostname(nullptr)));
  // A label of 64 characters cannot be put into a DNS query, so the name
  // fails without a packet leaving the machine.
  const std::string unresolvable = std::string(64, 'a') + ".invalid";
  EXPECT_EQ("", std::string(CDDNSUpdater::GetIPFromHostname(unresolvable.c_str())));
}

TEST(DDNSLookups, RequestTargetsEncodeHostAndPassword) {
  EXPECT_EQ("/nic/update?system=dyndns&hostname=cam.example-1.org",
            std::string(CDDNSUpdater::DynDnsUpdatePath("cam.example-1.org")));
  // Encoding works byte by byte: a space becomes %20 and not a plus sign, and the two UTF-8 bytes
  // of an accented letter become two escapes. Letters, digits, dots and hyphens stay as they are,
  // as the host above shows.
  EXPECT_EQ("/nic/update?system=dyndns&hostname=a%26b%3Fc%25d%20e",
            std::string(CDDNSUpdater::DynDnsUpdatePath("a&b?c%d e")));
  EXPECT_EQ("/api/autodns.cfm?id=h%2Bx&pw=p%26w%3Dx%20%C3%A9%0D%0A",
            std::string(CDDNSUpdater::DtDNSUpdatePath("h+x", "p&w=x \xC3\xA9\r\n")));
}

TEST_F(DDNSUpdaterTest, GetIPTakesTheLastRunOfDigitsAndDots) {
  // Padding for the size limit: 2038 letters and the nine characters of the address make 2047
  // bytes. One more letter reaches 2048, where the whole reply is dropped, so an address cut at
  // the limit can't pass for a complete one.
  const std::string pad(2047 - 9, 'x');
  struct Case {
    std::string body;
    std::string ip;
  } cases[] = {
      {ddnstest::kCheckBody, kPublicIp}, {"<body>Current IP Address: 10.99.0.9</body><!-- 2024 -->", "2024"},
      {"<html>no address</html>", ""},   {"1.2.3.4 then 5.6.7.8.", "5.6.7.8."},
      {pad + kPublicIp, kPublicIp},  // 2047 bytes: read whole
      {pad + "x" + kPublicIp, ""},   // 2048 bytes: refused, not cut
  };
  DDNSEndpoint check{"127.0.0.2", static_cast<DWORD>(m_peer.Port())};
  // The text found is not validated here: "2024" in a trailing comment wins over the real address
  // before it, and a closing dot is kept. CheckIP is what tells them apart, refusing the first and
  // accepting the second.
  for (const Case& c : cases) {
    ASSERT_TRUE(m_peer.SetCheckBody(c.body));
    EXPECT_EQ(c.ip, std::string(CDDNSUpdater::GetIP(check))) << c.body.substr(0, 60);
  }
  // Nothing listening: empty.
  const vigiltest::CRefusedPort refused;
  EXPECT_EQ("", std::string(CDDNSUpdater::GetIP({"127.0.0.2", static_cast<DWORD>(refused.Port())})));
}

TEST_F(DDNSUpdaterTest, GetIPWithoutArgumentsAsksTheCheckServiceOfTheSettings) {
  // Must run before WriteSettings: this is the default host used while no settings file names
  // another. After the write, GetIP without arguments reaches the peer instead.
  EXPECT_EQ("checkip.dyndns.org", std::string(CDDNSUpdater::LoadEndpoints().check.host));
  m_peer.WriteSettings(m_root, "");
  EXPECT_EQ(kPublicIp, std::string(CDDNSUpdater::GetIP()));
  m_peer.Sync();
  ASSERT_EQ(1u, m_peer.Checks());
  // The check request is the bare one.
  EXPECT_TRUE(m_peer.RequestsTo("/ ")[0].headers.empty());
}

// Runs on real time, since the wait is spent in the socket. The lower bound shows that the timeout
// ended the call and not an early failure, the upper one leaves three seconds for a slow machine,
// and the single accepted connection rules out a retry.
TEST(DDNSSilentPeer, ACheckServiceThatNeverAnswersIsLeftAfterFiveSeconds) {
  CDDNSPeer silent({"--silent"});
  ASSERT_TRUE(silent.Ok());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ("", std::string(CDDNSUpdater::GetIP({"127.0.0.2", static_cast<DWORD>(silent.Port())})));
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(1u, silent.Accepted());
  EXPECT_GE(ms, 4500);
  EXPECT_LE(ms, 8000);
}

TEST_F(DDNSUpdaterTest, EachProviderGetsItsRequestOnceWhenTheAddressesDiffer) {
  for (const ddnstest::ExpectedUpdate& c : ddnstest::ExpectedUpdates(m_peer.Port())) {
    SCOPED_TRACE(c.provider);
    const size_t before = m_peer.Updates();
    // A new updater has no time of a last check, so its first Update checks at once, whatever the
    // previous provider's updater did.
    CDDNSUpdater u;
    Configure(u, c.provider);
    u.Update();
    m_peer.Sync();
    ASSERT_EQ(before + 1, m_peer.Updates());
    // The update follows its check, so the last request the peer holds is the one to compare.
    const ddnstest::Request sent = m_peer.Requests().back();
    EXPECT_EQ(c.request.line, sent.line);
    EXPECT_EQ(c.request.headers, sent.headers);
    // The next check waits for the interval.
    AdvanceSeconds(16 * 60 - 1);
    u.Update();
    m_peer.Sync();
    EXPECT_EQ(before + 1, m_peer.Updates());
    AdvanceSeconds(1);
    u.Update();
    m_peer.Sync();
    EXPECT_EQ(before + 2, m_peer.Updates());
  }
}

TEST_F(DDNSUpdaterTest, IntervalOutsideTwoTo256MinutesIsSixteen) {
  ASSERT_TRUE(m_peer.SetCheckBody(std::string("Current IP Address: ") + kHost));  // equal: no request
  struct Case {
    int set;
    int minutes;
  } cases[] = {{2, 2}, {256, 256}, {1, 16}, {0, 16}, {-5, 16}, {257, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    CDDNSUpdater u;
    Configure(u, "DynDns");
    u.SetDDNSUpdateInterval(c.set);
    const size_t checks = Step(u).first;
    // Each row is probed on both sides of its limit. For 2 minutes that is no check at 119 seconds
    // and one at 120.
    AdvanceSeconds(c.minutes * 60 - 1);
    EXPECT_EQ(Steps(checks, 0), Step(u));
    AdvanceSeconds(1);
    EXPECT_EQ(Steps(checks + 1, 0), Step(u));
  }
}

TEST_F(DDNSUpdaterTest, SettingsFileValuesOutOfRangeGiveSixteenMinutesAndGarbageTurnsUpdatesOff) {
  ASSERT_TRUE(m_peer.SetCheckBody(std::string("Current IP Address: ") + kHost));
  for (const char* interval : {"1", "300", "abc", ""}) {
    SCOPED_TRACE(interval);
    // Configure is not needed here: WriteSettings also puts the peer's servers into the file, so
    // LoadSettings alone aims the updater at it.
    m_peer.WriteSettings(m_root, std::string("DDNSEnable=1\nDDNSServer=DynDns\nDDNSHostname=127.0.0.3\n"
                                             "DDNSUpdateInterval=") +
                                     interval + "\n");
    CDDNSUpdater u;
    ASSERT_TRUE(u.LoadSettings());
    const size_t checks = Step(u).first;
    AdvanceSeconds(16 * 60 - 1);
    EXPECT_EQ(Steps(checks, 0), Step(u));
    AdvanceSeconds(1);
    EXPECT_EQ(Steps(checks + 1, 0), Step(u));
  }
  m_peer.WriteSettings(m_root, "DDNSEnable=on\nDDNSServer=DynDns\nDDNSHostname=127.0.0.3\n");
  CDDNSUpdater off;
  ASSERT_TRUE(off.LoadSettings());
  const Steps before = Step(off);
  EXPECT_EQ(before, Step(off));
  // Without the file nothing is loaded.
  std::remove(m_root.Path("/etc/nvr/ddns.ini").c_str());
  EXPECT_FALSE(off.LoadSettings());
}

TEST_F(DDNSUpdaterTest, WithoutAnAddressEveryStepChecksAgain) {
  CDDNSUpdater u;
  Configure(u, "DynDns");
  ASSERT_TRUE(m_peer.SetCheckBody("<html>service busy</html>"));
  EXPECT_EQ(Steps(1, 0), Step(u));
  EXPECT_EQ(Steps(2, 0), Step(u));
  // The time was not stamped: an address now is checked and sent at once.
  ASSERT_TRUE(m_peer.SetCheckBody(ddnstest::kCheckBody));
  // The clock has not moved since the first step, so this third check runs only because a failed
  // one leaves the time unset.
  EXPECT_EQ(Steps(3, 1), Step(u));

  // A check service that is down: the same, nothing stamped.
  CDDNSUpdater down;
  Configure(down, "DynDns");
  DDNSEndpoints e;
  const vigiltest::CRefusedPort refused;
  e.check = {"127.0.0.2", static_cast<DWORD>(refused.Port())};
  e.dynDns = e.dtDns = {"127.0.0.2", static_cast<DWORD>(m_peer.Port())};
  down.SetDDNSEndpoints(e);
  // This check goes to the refused port and adds nothing to the peer's counts. Once the endpoint
  // points at the peer, the next step makes the fourth check and the second update without any
  // wait.
  down.Update();
  e.check.port = static_cast<DWORD>(m_peer.Port());
  down.SetDDNSEndpoints(e);
  EXPECT_EQ(Steps(4, 2), Step(down));
}

TEST_F(DDNSUpdaterTest, NoRequestWithoutAKnownProviderOrAResolvedHost) {
  // Another spelling of a provider: checked and stamped, never sent.
  CDDNSUpdater lower;
  Configure(lower, "dyndns");
  EXPECT_EQ(Steps(1, 0), Step(lower));
  EXPECT_EQ(Steps(1, 0), Step(lower));

  // A host name that is empty or does not resolve: checked each step, never sent.
  for (const std::string& host : {std::string(), std::string(64, 'a') + ".invalid"}) {
    CDDNSUpdater u;
    Configure(u, "DynDns", host.c_str());
    const size_t checks = m_peer.Checks();
    // The time is stamped only when both addresses are known. A host without one leaves it unset,
    // so the second step checks again, unlike the unknown provider above.
    EXPECT_EQ(Steps(checks + 1, 0), Step(u));
    EXPECT_EQ(Steps(checks + 2, 0), Step(u));
  }

  // Disabled: a reset of the time changes nothing.
  CDDNSUpdater off;
  Configure(off, "DynDns");
  off.SetDDNSEnabled(FALSE);
  off.ResetLastUpdateTime();
  // The five checks are one from the misspelled provider and two from each of the two hosts. The
  // disabled updater adds none.
  EXPECT_EQ(Steps(5, 0), Step(off));
}

TEST_F(DDNSUpdaterTest, ClockSetBackWaitsAFullIntervalPastTheLastCheck) {
  ASSERT_TRUE(m_peer.SetCheckBody(std::string("Current IP Address: ") + kHost));
  CDDNSUpdater u;
  Configure(u, "DynDns");
  u.SetDDNSUpdateInterval(2);
  // Read before the step while the clock is still, so it equals the time the updater stamps.
  const int64_t last = m_clock.WallNs() / 1000000000LL;
  EXPECT_EQ(Steps(1, 0), Step(u));
  // The stamp is kept as it was and not moved to the new time. After going back an hour, the next
  // check is due 3720 seconds later by the clock: the 3600 lost and the interval of 120.
  m_clock.SetWallSeconds(last - 3600);
  EXPECT_EQ(Steps(1, 0), Step(u));
  m_clock.SetWallSeconds(last + 119);
  EXPECT_EQ(Steps(1, 0), Step(u));
  m_clock.SetWallSeconds(last + 120);
  EXPECT_EQ(Steps(2, 0), Step(u));
}

TEST_F(DDNSUpdaterTest, AwkwardCredentialsAreEncodedAndUnsendableOnesRefused) {
  // User, colon and password may take 63 bytes together: 31 + 1 + 31 is sent, and the row with one
  // more letter is refused. Line breaks are refused in the user, the password and the host, since
  // they would end a line of the request.
  const std::string user63 = std::string(31, 'u'), password63 = std::string(31, 'p');  // 63 with the colon
  struct Case {
    const char* provider;
    std::string user, password, host;
    std::string line;  // empty: refused
    std::string auth;
  } cases[] = {
      {"DtDNS", "", "p&w?x% \xC3\xA9", kHost, "GET /api/autodns.cfm?id=127.0.0.3&pw=p%26w%3Fx%25%20%C3%A9 HTTP/1.0",
       ""},
      {"DynDns", "us er&?", "p%w \xC3\xA9", kHost, "GET /nic/update?system=dyndns&hostname=127.0.0.3 HTTP/1.0",
       "Authorization: Basic " + Base64("us er&?:p%w \xC3\xA9")},
      {"DynDns", user63, password63, kHost, "GET /nic/update?system=dyndns&hostname=127.0.0.3 HTTP/1.0",
       "Authorization: Basic " + Base64(user63 + ":" + password63)},
      {"DynDns", user63, password63 + "p", kHost, "", ""},
      {"DynDns", "user", "pass\r\nX-Evil: 1", kHost, "", ""},
      {"DynDns", "us\ner", "pass", kHost, "", ""},
      {"DtDNS", "", "pass\r", kHost, "", ""},
      {"DtDNS", "", "pass", "127.0.0.3\r\nX: 1", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider + (" " + c.password));
    CDDNSUpdater u;
    Configure(u, c.provider, c.host.c_str());
    u.SetDDNSUsername(c.user.c_str());
    u.SetDDNSPassword(c.password.c_str());
    const Steps before(m_peer.Checks(), m_peer.Updates());
    const size_t logBefore = AssertLog().size();
    u.Update();
    m_peer.Sync();
    if (c.line.empty()) {
      // Refused before anything goes out, once, and then idle.
      EXPECT_EQ(before, Steps(m_peer.Checks(), m_peer.Updates()));
      // Only what this case added to the log is looked at. It must name the problem without
      // quoting the password.
      const std::string log = AssertLog().substr(logBefore);
      EXPECT_NE(std::string::npos, log.find("dynamic DNS:")) << log;
      EXPECT_EQ(std::string::npos, log.find(c.password)) << log;
      // A full interval later the log has not grown, so the refusal is reported once and not at
      // every interval.
      AdvanceSeconds(16 * 60);
      u.Update();
      EXPECT_EQ(logBefore + log.size(), AssertLog().size());
      continue;
    }
    ASSERT_EQ(before.second + 1, m_peer.Updates());
    const ddnstest::Request sent = m_peer.Requests().back();
    EXPECT_EQ(c.line, sent.line);
    // DtDNS carries its password in the request line, so its rows have no authorization header to
    // compare.
    if (!c.auth.empty()) {
      EXPECT_EQ(c.auth, sent.headers.at(1));
    }
  }
}

TEST_F(DDNSUpdaterTest, FinalDynDnsRefusalsStopUpdatesUntilTheSettingsAreLoaded) {
  struct Case {
    const char* reply;
    bool stops;
  } cases[] = {{"badauth", true},  {"nohost", true},          {"notfqdn", true}, {"abuse", true},
               {"badagent", true}, {"good 10.99.0.9", false}, {"nochg", false},  {"911", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    ASSERT_TRUE(m_peer.SetUpdateReply(c.reply));
    CDDNSUpdater u;
    Configure(u, "DynDns");
    const Steps first = Step(u);
    AdvanceSeconds(16 * 60);
    const Steps second = Step(u);
    if (c.stops) {
      // Both counts stay equal though the interval has passed: a stopped updater doesn't even ask
      // for the public address.
      EXPECT_EQ(first, second) << "nothing at all after the refusal";
      u.ResetLastUpdateTime();  // as every settings load does
      // The reset lifts the stop and clears the time together, so one step checks and sends with
      // no advance of the clock.
      EXPECT_EQ(Steps(first.first + 1, first.second + 1), Step(u));
    } else {
      EXPECT_EQ(Steps(first.first + 1, first.second + 1), second);
    }
  }
}

}  // namespace
