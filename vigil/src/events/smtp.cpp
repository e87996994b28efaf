#include "events/smtp.h"

#include <chrono>
#include <fstream>
#include <iterator>

#include "base/NetResolve_linux.h"
#include "base/SafeFile_linux.h"
#include "base/UdpSocket_linux.h"

namespace smtpkit {

namespace {

const char kWhoAmIMailing[] = "451 Requested action aborted: local error who am I mailing";
const char kWhoAmI[] = "451 Requested action aborted: local error who am I";
const char kNoServer[] = "451 Requested action aborted: local error no SMTP/name server/smtp server";
const char kNoMX[] = "451 Requested action aborted: No MX records ascertained";
const char kNoResolve[] = "451 Requested action aborted: local error in processing";
const char kNoSocket[] = "451 Requested action aborted: socket function error";
const char kNoTls[] = "999 initOurSocket failed.";
const char kAuthKinds[] = "554 smtpkit only handles LOGIN or PLAIN authentication at present!";

// A reply is read to its final line, within this many bytes.
const size_t kMaxReply = 64 * 1024;

bool HasControl(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

std::string Code(const std::string& reply) { return reply.substr(0, 3); }

// Attachments and page files are regular files of bounded size, never
// reached through a link in their last part: a list the archive leaves in
// a shared folder can be swapped for a link to any file.
constexpr size_t kMailFileLimit = 8u << 20;

bool ReadFile(const std::string& filename, std::vector<char>& bytes) {
  std::string text;
  if (!QvReadSmallFileNoFollow(filename.c_str(), kMailFileLimit, text)) return false;
  bytes.assign(text.begin(), text.end());
  return true;
}

std::string BaseName(const std::string& path) {
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) cut = path.rfind('\\');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ToUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// One connection of one send: the socket and the bytes read past the last
// reply. Replies are taken whole, to their final line, so a reply split over
// several reads, or several lines, never shifts the codes of later ones.
class mailer::Session {
 public:
  explicit Session(const Waits& w) { sock.waits = w; }

  bool SendText(const std::string& text) {
    int sent = 0;
    return Send(sent, sock, text.data(), static_cast<unsigned>(text.size()));
  }
  bool SendBytes(const std::vector<char>& bytes) {
    int sent = 0;
    return Send(sent, sock, bytes.data(), static_cast<unsigned>(bytes.size()));
  }

  // The next whole reply into reply; false when it does not end in time,
  // within kMaxReply bytes, or the connection ends first.
  bool ReadReply(std::string& reply) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(sock.waits.replyMs);
    for (;;) {
      size_t end = FinalLineEnd();
      if (end != std::string::npos) {
        reply = pending.substr(0, end);
        pending.erase(0, end);
        return true;
      }
      if (pending.size() >= kMaxReply || std::chrono::steady_clock::now() >= deadline) return false;
      char buf[1024];
      int got = 0;
      if (!Recv(got, sock, buf, sizeof(buf) - 1)) return false;
      pending.append(buf, static_cast<size_t>(got));
    }
  }

  // QUIT and, when it went out and wanted, its reply (never stored).
  void Quit(bool readReply) {
    if (SendText("QUIT\r\n") && readReply) {
      std::string ignored;
      ReadReply(ignored);
    }
  }

  OurSocket sock;

 private:
  // The end (past its line feed) of the first line that is not a
  // continuation ("250-..."), or npos while none has come.
  size_t FinalLineEnd() const {
    size_t start = 0;
    for (;;) {
      size_t nl = pending.find('\n', start);
      if (nl == std::string::npos) return std::string::npos;
      size_t lineLen = nl - start;
      if (lineLen < 4 || pending[start + 3] != '-') return nl + 1;
      start = nl + 1;
    }
  }

  std::string pending;
};

mailer::mailer(bool MXLookup, unsigned short Port)
    : type(LOGIN), port(Port), lookupMXRecord(MXLookup), auth(false), useSSL(false) {}

mailer::mailer(const char* TOaddress, const char* FROMaddress, const char* Subject, const char* Message,
               const char* Nameserver, unsigned short Port, bool MXLookup)
    : mailer(MXLookup, Port) {
  server = getserveraddress(TOaddress ? TOaddress : "");
  nameserver = Nameserver ? Nameserver : "";
  subject = Subject ? Subject : "";
  setsender(FROMaddress ? FROMaddress : "");
  addrecipient(TOaddress ? TOaddress : "", TO);
  setmessage(std::string(Message ? Message : ""));
}

mailer::mailer(const char* TOaddress, const char* FROMaddress, const char* Subject, const std::vector<char>& Message,
               const char* Nameserver, unsigned short Port, bool MXLookup)
    : mailer(MXLookup, Port) {
  server = getserveraddress(TOaddress ? TOaddress : "");
  nameserver = Nameserver ? Nameserver : "";
  subject = Subject ? Subject : "";
  setsender(FROMaddress ? FROMaddress : "");
  addrecipient(TOaddress ? TOaddress : "", TO);
  setmessage(Message);
}

mailer::~mailer() {
  for (char& c : pass) c = '\0';
}

bool mailer::setsender(const std::string& newsender) {
  if (newsender.empty() || HasControl(newsender)) return false;
  fromAddress = parseaddress(newsender);
  return true;
}

bool mailer::addrecipient(const std::string& newrecipient, short recipient_type) {
  if (recipients.size() >= kMaxRecipients || newrecipient.empty() || HasControl(newrecipient)) return false;
  if (recipients.empty()) server = getserveraddress(newrecipient);
  if (recipient_type < TO || recipient_type > Bcc) recipient_type = Bcc;
  recipients.emplace_back(parseaddress(newrecipient), recipient_type);
  return true;
}

bool mailer::removerecipient(const std::string& recipient) {
  if (recipient.empty()) return false;
  for (auto it = recipients.begin(); it != recipients.end(); ++it) {
    if (it->first.address == recipient) {
      recipients.erase(it);
      return true;
    }
  }
  return false;
}

void mailer::clearrecipients() { recipients.clear(); }

bool mailer::setsubject(const std::string& newSubject) {
  if (newSubject.empty()) return false;
  subject = newSubject;
  return true;
}

bool mailer::setserver(const std::string& nameserver_or_smtpserver) {
  if (nameserver_or_smtpserver.empty()) return false;
  nameserver = nameserver_or_smtpserver;
  return true;
}

bool mailer::setmessage(const std::string& newmessage) {
  if (newmessage.empty()) return false;
  message.assign(newmessage.begin(), newmessage.end());
  checkRFCcompat();
  return true;
}

bool mailer::setmessage(const std::vector<char>& newmessage) {
  if (newmessage.empty()) return false;
  message = newmessage;
  checkRFCcompat();
  return true;
}

bool mailer::setmessageHTML(const std::string& newmessage) {
  if (newmessage.empty()) return false;
  messageHTML = base64encode(std::vector<char>(newmessage.begin(), newmessage.end()), true);
  return true;
}

bool mailer::setmessageHTML(const std::vector<char>& newmessage) {
  if (newmessage.empty()) return false;
  messageHTML = base64encode(newmessage, true);
  return true;
}

bool mailer::setmessageHTMLfile(const std::string& filename) {
  std::vector<char> bytes;
  if (filename.empty() || !ReadFile(filename, bytes)) return false;
  messageHTML = base64encode(bytes, true);
  return true;
}

bool mailer::attach(const std::string& filename) {
  std::vector<char> bytes;
  if (filename.empty() || !ReadFile(filename, bytes)) return false;
  attachments.emplace_back(base64encode(bytes, true), BaseName(filename));
  return true;
}

bool mailer::removeattachment(const std::string& filename) {
  if (filename.empty() || attachments.empty()) return false;
  std::string name = BaseName(filename);
  for (auto it = attachments.begin(); it != attachments.end(); ++it) {
    if (it->second == name) {
      attachments.erase(it);
      return true;
    }
  }
  return false;
}

void mailer::clearattachments() { attachments.clear(); }

void mailer::reset() {
  recipients.clear();
  attachments.clear();
  server.clear();
  message.clear();
  messageHTML.clear();
  returnstring.clear();
}

void mailer::username(const std::string& User) {
  user = User;
  auth = !User.empty();
}

void mailer::password(const std::string& Pass) { pass = Pass; }

bool mailer::resolve(const std::string& host, unsigned short hostPort, Target& out) const {
  // A dotted address is used as given: a reverse lookup would fail every
  // mail to an address without a PTR record, and may stall without DNS.
  uint32_t addr = 0;
  if (!NetResolveIPv4(host.c_str(), &addr)) return false;
  out.addr = SOCKADDR_IN(addr, hostPort);
  out.name = host;
  return true;
}

void mailer::operator()() {
  returnstring.clear();
  if (recipients.empty()) {
    returnstring = kWhoAmIMailing;
    return;
  }
  if (fromAddress.address.empty()) {
    returnstring = kWhoAmI;
    return;
  }
  if (nameserver.empty()) {
    returnstring = kNoServer;
    return;
  }
  std::vector<Target> targets;
  if (lookupMXRecord) {
    if (!gethostaddresses(targets)) {
      returnstring = kNoMX;
      return;
    }
  } else {
    Target t;
    if (!resolve(nameserver, port, t)) {
      returnstring = kNoResolve;
      return;
    }
    targets.push_back(t);
  }
  if (targets.empty()) {
    returnstring = kNoMX;
    return;
  }
  const std::vector<char> msg = makesmtpmessage();
  for (const Target& target : targets) {
    if (deliver(target, msg)) break;
    if (returnstring == kNoSocket || returnstring == kNoTls) break;
  }
}

// One command and its reply: false with sendFail or recvFail as the
// response when either fails; else the reply is the response.
bool mailer::exchange(Session& session, const std::string& line, const char* sendFail, const char* recvFail,
                      std::string& reply) {
  if (!session.SendText(line)) {
    returnstring = sendFail;
    return false;
  }
  if (!session.ReadReply(reply)) {
    returnstring = recvFail;
    return false;
  }
  returnstring = reply;
  return true;
}

// One attempt on one server, on a fresh connection; true when the mail was
// taken. returnstring holds the outcome either way.
bool mailer::deliver(const Target& target, const std::vector<char>& msg) {
  Session session(waits);
  int sd = -1;
  if (!Socket(sd, 1)) {
    returnstring = kNoSocket;
    return false;
  }
  if (!initOurSocket(session.sock, sd, useSSL)) {
    returnstring = kNoTls;
    return false;
  }
  session.sock.peerName = target.name;
  if (!Connect(session.sock, target.addr)) {
    returnstring = "554 Transaction failed: server connect error.";
    return false;
  }
  std::string reply;
  if (!session.ReadReply(reply)) {
    returnstring = "554 Transaction failed: server connect response error.";
    return false;
  }
  returnstring = reply;

  char host[1025];
  std::string ehlo = "EHLO " + std::string(NetHostName(host, sizeof(host)) && host[0] ? host : "flibbletoot") + "\r\n";
  std::string ehloReply;
  if (!exchange(session, ehlo, "554 Transaction failed: EHLO send", "554 Transaction failed: EHLO receipt", ehloReply))
    return false;
  if (Code(ehloReply) != "250") {
    if (auth) {
      returnstring = "554 possibly trying to use AUTH without ESMTP server, ERROR!";
      return false;
    }
    std::string helo = "HELO" + ehlo.substr(4);
    if (!exchange(session, helo, "554 Transaction failed: HELO send", "554 Transaction failed: HELO receipt", reply))
      return false;
    if (Code(reply) != "250") {
      session.Quit(true);
      return false;
    }
  }
  if (auth && !authenticate(session, ehloReply)) return false;

  if (!exchange(session, "MAIL FROM:<" + fromAddress.address + ">\r\n", "554 MAIL FROM sending error",
                "554 MAIL FROM receipt error", reply))
    return false;
  if (Code(reply) != "250") {
    session.Quit(true);
    return false;
  }
  // A refused recipient does not stop the mail to the others.
  for (const auto& r : recipients) {
    if (!session.SendText("RCPT TO: <" + r.first.address + ">\r\n")) {
      returnstring = "554 Transaction failed";
      continue;
    }
    if (session.ReadReply(reply)) returnstring = reply;
  }
  if (!exchange(session, "DATA\r\n", "554 DATA send error", "554 DATA, server response error", reply)) return false;
  if (Code(reply) != "354") {
    session.Quit(true);
    return false;
  }
  if (!session.SendBytes(msg) || !session.ReadReply(reply)) {
    returnstring = "554 DATA, server response error (actual send)";
    return false;
  }
  returnstring = reply;
  // The reply to QUIT is read and dropped, so the response keeps the
  // server's word on the data (a server may also close without one).
  session.Quit(true);
  return Code(reply) == "250";
}

bool mailer::authenticate(Session& session, const std::string& ehloReply) {
  if (user.empty()) {
    session.Quit(false);
    return false;
  }
  const char* word = type == LOGIN ? "LOGIN" : type == PLAIN ? "PLAIN" : nullptr;
  if (word == nullptr || ToUpper(ehloReply).find(word) == std::string::npos) {
    returnstring = kAuthKinds;
    session.Quit(false);
    return false;
  }
  std::string reply;
  if (type == LOGIN) {
    // Any 334 challenge is taken: servers word the LOGIN prompts differently
    // ("Username:", "User Name"), and the challenge text carries no meaning.
    struct Step {
      std::string line;
      const char* sendFail;
      const char* recvFail;
      const char* wantCode;
    } steps[] = {
        {"auth LOGIN\r\n", "554 send failure: \"auth LOGIN\"", "554 receive failure: waiting on username question!",
         "334"},
        {base64encode(user, false) + "\r\n", "554 send failure: sending username",
         "554 receive failure: waiting on password question!", "334"},
        {base64encode(pass, false) + "\r\n", "554 send failure: sending password",
         "554 receive failure: waiting on auth login response!", "235"},
    };
    bool ok = true;
    for (Step& step : steps) {
      if (ok && !exchange(session, step.line, step.sendFail, step.recvFail, reply)) ok = false;
      if (ok && Code(reply) != step.wantCode) {
        session.Quit(false);
        ok = false;
      }
      for (char& c : step.line) c = '\0';
    }
    return ok;
  }
  std::string plain = user;
  plain.push_back('\0');
  plain += user;
  plain.push_back('\0');
  plain += pass;
  // The mechanism in capitals: servers match SASL names exactly.
  std::string line = "auth PLAIN " + base64encode(plain, false) + "\r\n";
  for (char& c : plain) c = '\0';
  bool ok = exchange(session, line, "554 send failure: sending login:plain authenication info",
                     "554 receive failure: waiting on auth plain autheticated response!", reply);
  for (char& c : line) c = '\0';
  if (!ok) return false;
  if (Code(reply) == "235") return true;
  session.Quit(false);
  return false;
}

}  // namespace smtpkit
