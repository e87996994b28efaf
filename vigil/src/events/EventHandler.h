// CEventHandler, the event engine's mail sender: SendMail turns one notice
// into one HTML mail through its own smtpkit::mailer.
//
// Threads: SendMail takes no lock and shares nothing between calls (each
// builds and drops its own client), so any thread may call it; it blocks
// for the whole SMTP dialogue, so the engine calls it from the mail
// action's queue thread, never its own.
#pragma once

#include "base/QvString_linux.h"
#include "events/smtp_utils.h"

class CEventHandler {
 public:
  CEventHandler() = default;

  // Sends BodyMessage (line feeds become "<br>") as an HTML mail to the
  // addresses of Recipients (separated by ";" or line feeds; pieces over 511
  // characters are skipped), with AttachedFiles attached when it names a
  // readable file. 1 when the server took the mail (a final 250), else 0.
  int SendMail(const char* smtpAddr, const char* Sender, const char* Recipients, const char* Subject,
               const char* BodyMessage, const char* AttachedFiles, int bNeedAuth, const char* SmtpUser,
               const char* SmtpPasswd, unsigned long smtpPort, int useSSL);
  // No probe is made: always 0.
  int IsSMTPAvailable(const char* smtpAddr);
  void SetCharset(const char* charset);

  // Tests only: the waits of the clients SendMail builds, and the response
  // text of the last send (never holds a password).
  void SetWaits(const smtpkit::Waits& w) { m_waits = w; }
  const QvString& LastResponse() const { return m_lastResponse; }

 private:
  QvString m_sCharset;  // stored only: mails always declare UTF-8
  smtpkit::Waits m_waits;
  QvString m_lastResponse;  // one caller at a time reads it (tests)
};
