// The common fixture of the mail client tests: a sandbox root, the test
// certificates, the client's TLS files installed where it looks for them,
// short waits, and the helpers that start peers and read captured mail.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "MailPeers.h"
#include "events/smtp.h"
#include "support/TestRoot.h"

namespace mailtest {

inline std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) {
    h += d[c >> 4];
    h += d[c & 15];
  }
  return h;
}

class MailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // the daemon ignores it too
    m_certs = m_root.Dir() + "/certs";
    m_mails = m_root.Dir() + "/mails";
    vigiltest::MakeDirs(m_certs);
    vigiltest::MakeDirs(m_mails);
    vigiltest::MakeDirs(m_root.Path("/var/www/web/zylo"));
    vigiltest::MakeDirs(m_root.Path("/etc/nvr"));
  }

  // Certificates on demand (only TLS tests pay for them).
  void Certs() {
    if (!m_haveCerts) {
      ASSERT_TRUE(MakeCertificates(m_certs));
    }
    m_haveCerts = true;
  }

  // client.pem, root.pem (trusting caFile) and the pass phrase file.
  void InstallClientFiles(const std::string& caFile = "ca.pem", const std::string& pass = KeyPass()) {
    Certs();
    vigiltest::WriteFile(m_root.Path(smtpkit::KEYFILE), vigiltest::ReadFile(m_certs + "/client.pem"));
    vigiltest::WriteFile(m_root.Path(smtpkit::CA_LIST), vigiltest::ReadFile(m_certs + "/" + caFile));
    std::string passFile = m_root.Path(smtpkit::KEYPASS_FILE);
    vigiltest::WriteFile(passFile, pass + "\n");
    chmod(passFile.c_str(), 0600);
  }

  static smtpkit::Waits FastWaits() {
    smtpkit::Waits w;
    w.connectRoundMs = 300;
    w.connectRounds = 3;
    w.ioMs = 2000;
    w.replyMs = 4000;
    return w;
  }

  // aiosmtpd in mode (plain, tls, starttls) with extra arguments.
  std::unique_ptr<ScriptPeer> StartSmtp(const std::string& mode, std::vector<std::string> extra = {},
                                        const std::string& serverCert = "server") {
    m_port = vigiltest::FreeTcpPort();
    std::vector<std::string> args = {"--port", std::to_string(m_port), "--mode", mode, "--maildir", m_mails};
    if (mode != "plain") {
      Certs();
      args.insert(args.end(),
                  {"--cert", m_certs + "/" + serverCert + ".pem", "--key", m_certs + "/" + serverCert + ".key"});
    }
    args.insert(args.end(), extra.begin(), extra.end());
    auto peer = std::make_unique<ScriptPeer>("smtp_test_server.py", args);
    EXPECT_TRUE(peer->WaitReady()) << peer->All();
    return peer;
  }

  // The scripted peer playing steps (a JSON list) on every connection.
  std::unique_ptr<ScriptPeer> StartFake(const std::string& steps, std::vector<std::string> extra = {},
                                        const std::vector<std::string>& env = {}) {
    m_port = vigiltest::FreeTcpPort();
    std::string script = m_root.Dir() + "/steps" + std::to_string(m_port) + ".json";
    vigiltest::WriteFile(script, steps);
    std::vector<std::string> args = {"--port", std::to_string(m_port), "--script", script};
    args.insert(args.end(), extra.begin(), extra.end());
    auto peer = std::make_unique<ScriptPeer>("fake_smtp_server.py", args, env);
    EXPECT_TRUE(peer->WaitReady()) << peer->All();
    return peer;
  }

  // A client for the server on m_port with the usual test mail.
  std::unique_ptr<smtpkit::mailer> Client(const std::string& host = "127.0.0.1") {
    auto m = std::make_unique<smtpkit::mailer>(false, static_cast<unsigned short>(m_port));
    m->setwaits(FastWaits());
    m->setserver(host);
    m->setsender("Recorder <nvr@example.test>");
    m->addrecipient("ops@example.test");
    m->setsubject("Motion on camera 1");
    m->setmessageHTML("Line one\nLine two");
    return m;
  }

  // The lines parse_mail.py prints for mail n, as key -> values.
  std::multimap<std::string, std::string> ParseMail(int n) {
    std::string out;
    vigiltest::RunCommand("/usr/bin/python3 '" + ToolPath("parse_mail.py") + "' '" + MailFile(n) + "'", &out);
    std::multimap<std::string, std::string> fields;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      size_t sp = line.find(' ');
      fields.emplace(line.substr(0, sp), sp == std::string::npos ? "" : line.substr(sp + 1));
    }
    return fields;
  }
  static std::string One(const std::multimap<std::string, std::string>& f, const std::string& key) {
    auto it = f.find(key);
    return it == f.end() ? "<none>" : it->second;
  }
  std::string MailFile(int n) const { return m_mails + "/mail-" + std::to_string(n) + ".eml"; }
  std::string Envelope(int n) const { return vigiltest::ReadFile(m_mails + "/mail-" + std::to_string(n) + ".env"); }
  std::string Wire() const { return vigiltest::ReadFile(m_mails + "/wire.log"); }

  vigiltest::CTestRoot m_root;
  std::string m_certs;
  std::string m_mails;
  bool m_haveCerts = false;
  int m_port = 0;
};

}  // namespace mailtest
