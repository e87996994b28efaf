/*
 * Feeds one notice into a fresh smtpkit::mailer, sends it while the caller waits, and reduces the
 * server's response text to 1 or 0.
 */
#include "events/EventHandler.h"

#include <cstdlib>

#include "events/MailSettings.h"
#include "events/smtp.h"

namespace {

// Longest recipient piece taken; longer ones are skipped, not cut, so a
// mail never goes to a truncated address.
const size_t kMaxPiece = 511;

// Lets the callers of SendMail leave out any text: a null pointer becomes an empty string before a
// string is built from it.
const char* Text(const char* s) { return s ? s : ""; }

}  // namespace

int CEventHandler::SendMail(const char* smtpAddr, const char* Sender, const char* Recipients, const char* Subject,
                            const char* BodyMessage, const char* AttachedFiles, int bNeedAuth, const char* SmtpUser,
                            const char* SmtpPasswd, unsigned long smtpPort, int useSSL) {
  // Only the low 16 bits of the port are kept, so 65561 would become 25.
  smtpkit::mailer mail(false, static_cast<unsigned short>(smtpPort & 0xffff));
  mail.setwaits(m_waits);
  mail.setsubject(Text(Subject));
  mail.setsender(Text(Sender));
  for (const QvString& piece : SplitPieces(QvString(Text(Recipients)), ";\n")) {
    if (piece.size() <= kMaxPiece) mail.addrecipient(piece, smtpkit::mailer::TO);
  }
  QvString html;
  ReplaceLFtoBR(Text(BodyMessage), html);
  mail.setmessageHTML(html);
  if (AttachedFiles != nullptr && AttachedFiles[0] != '\0') mail.attach(AttachedFiles);
  mail.setserver(Text(smtpAddr));
  mail.setUseSSL(useSSL != 0);
  if (bNeedAuth) {
    mail.username(Text(SmtpUser));
    mail.password(Text(SmtpPasswd));
    mail.authtype(smtpkit::mailer::LOGIN);
  }
  mail.send();
  m_lastResponse = mail.response();
  const std::string& response = mail.response();
  // strtol leaves end at the start of the text when no number leads it, so an empty response
  // counts as a failure. A text starting with 250 gives 1, one starting with 550 gives 0.
  char* end = nullptr;
  long code = strtol(response.c_str(), &end, 10);
  return end != response.c_str() && code == 250 ? 1 : 0;
}

int CEventHandler::IsSMTPAvailable(const char* /*smtpAddr*/) { return 0; }

void CEventHandler::SetCharset(const char* charset) { m_sCharset = Text(charset); }
