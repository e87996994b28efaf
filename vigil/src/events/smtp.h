// smtpkit::mailer, the recorder's own SMTP client: one object collects a
// sender, up to 100 recipients, a subject, a plain and an HTML body and file
// attachments, builds one MIME message from them and delivers it in one SMTP
// dialogue per send(), over plain TCP or TLS from the first byte, with
// optional AUTH LOGIN or PLAIN, to the configured server or to the mail
// exchangers its own DNS query finds.
//
// Nothing is thrown: after send() the response() text is the last reply of
// the server or a local error, and always begins with a three-digit code
// (451 nothing sent, 554 dialogue failed, 999 TLS set-up failed). Callers
// test the leading number; 250 means the server took the mail.
//
// Threads: an object is used by one thread at a time; it holds no global
// state, so threads may send with objects of their own at once.
// Secrets: the login password never appears in the response text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "events/smtp_utils.h"

namespace smtpkit {

class mailer {
 public:
  enum { TO = 0, Cc = 1, Bcc = 2, SMTP_PORT = 25, DNS_PORT = 53 };
  enum authtype { LOGIN = 1, PLAIN = 2 };
  // Refused: anything past this many recipients.
  static const size_t kMaxRecipients = 100;

  struct Address {
    std::string name;     // display name, may be empty
    std::string address;  // the mailbox
  };

  mailer(bool MXLookup = false, unsigned short Port = SMTP_PORT);
  mailer(const char* TOaddress, const char* FROMaddress, const char* Subject, const char* Message,
         const char* Nameserver, unsigned short Port = SMTP_PORT, bool MXLookup = false);
  mailer(const char* TOaddress, const char* FROMaddress, const char* Subject, const std::vector<char>& Message,
         const char* Nameserver, unsigned short Port = SMTP_PORT, bool MXLookup = false);
  ~mailer();
  mailer(const mailer&) = delete;
  mailer& operator=(const mailer&) = delete;

  // False for an empty text or one holding a control character (CR and LF
  // would let a sender text inject SMTP commands or headers).
  bool setsender(const std::string& newsender);
  // False when 100 recipients are held, for an empty text or one holding a
  // control character. A kind outside TO..Bcc becomes Bcc.
  bool addrecipient(const std::string& newrecipient, short recipient_type = TO);
  bool removerecipient(const std::string& recipient);
  void clearrecipients();
  bool setsubject(const std::string& newSubject);
  // The SMTP server (MX lookup off) or the name server (MX lookup on).
  bool setserver(const std::string& nameserver_or_smtpserver);
  bool setmessage(const std::string& newmessage);
  bool setmessage(const std::vector<char>& newmessage);
  bool setmessageHTML(const std::string& newmessage);
  bool setmessageHTML(const std::vector<char>& newmessage);
  bool setmessageHTMLfile(const std::string& filename);
  // Reads the whole file now; false for an empty name or an unreadable file.
  bool attach(const std::string& filename);
  bool removeattachment(const std::string& filename);
  void clearattachments();
  // Clears recipients, attachments, bodies and the response; the sender,
  // subject, server, login and TLS settings stay.
  void reset();

  void username(const std::string& User);  // an empty name switches login off
  void password(const std::string& Pass);
  void authtype(enum authtype Type) { type = Type; }
  void setUseSSL(bool ssl) { useSSL = ssl; }

  // Tests only: shorter waits, another DNS port.
  void setwaits(const Waits& w) { waits = w; }
  void setdnsport(unsigned short p) { dnsPort = p; }

  void send() { operator()(); }
  void operator()();
  const std::string& response() const { return returnstring; }

  // ---- Message composition (smtp_message.cpp) ----
  static Address parseaddress(const std::string& addresstoparse);
  static std::string getserveraddress(const std::string& toaddress);
  // Encoded words of at most 75 characters, joined by CRLF SP, each holding
  // whole UTF-8 characters; one empty word for an empty input.
  static std::string encodeHeader(const std::string& input, const std::string& charset);
  std::vector<char> makesmtpmessage() const;

 private:
  struct Target {
    SOCKADDR_IN addr;
    std::string name;  // what the server's certificate must name
  };
  class Session;

  void checkRFCcompat();
  bool authenticate(Session& session, const std::string& ehloReply);
  bool gethostaddresses(std::vector<Target>& adds);
  bool resolve(const std::string& host, unsigned short hostPort, Target& out) const;
  bool deliver(const Target& target, const std::vector<char>& msg);
  bool exchange(Session& session, const std::string& line, const char* sendFail, const char* recvFail,
                std::string& reply);

  enum authtype type;
  std::vector<std::pair<Address, short>> recipients;
  Address fromAddress;
  std::string subject;
  std::vector<char> message;
  std::vector<char> messageHTML;
  std::vector<std::pair<std::vector<char>, std::string>> attachments;
  std::string server;
  std::string nameserver;
  const unsigned short port;
  const bool lookupMXRecord;
  bool auth;
  std::string user;
  std::string pass;
  std::string returnstring;
  bool useSSL;
  Waits waits;
  unsigned short dnsPort = DNS_PORT;
};

// The DNS side of MX lookup, kept apart so it can be checked on crafted
// replies. Appends the exchange names of the MX records of reply[0..len) in
// the order found; false when the reply is refused (rcode) or too short for
// its header.
bool ParseMXReply(const unsigned char* reply, int len, std::vector<std::string>& names);
// The MX query for name into buf (512 bytes); its length, or 0 when name is
// empty or the query does not fit.
int BuildMXQuery(const std::string& name, unsigned char* buf, int size);

}  // namespace smtpkit
