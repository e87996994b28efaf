// "smtptest": one mail with the settings the request carries, to the sender
// itself; the reply says whether the server took it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/QvString_linux.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiMail.h"
#include "cgi/CgiParams.h"
#include "events/MailSettings.h"
#include "events/smtp.h"

namespace {

bool Empty(const char* v) { return v == nullptr || *v == '\0'; }

}  // namespace

int resposeError(const char* text) {
  printf("Content-Type: text/plain\r\n\r\nError: %s\n", text);
  return 0;
}

int cgi_smtptest() {
  const char* server = getval("smtpserver");
  const bool needAuth = getval("needAuth") != nullptr;
  const char* user = needAuth ? getval("smtpuser") : nullptr;
  const char* password = needAuth ? getval("smtppassword") : nullptr;
  const char* sender = getval("sender");
  const char* subject = getval("subject");
  const char* body = getval("body");
  if (Empty(server)) return resposeError("error smtp server");
  if (Empty(sender)) return resposeError("error sender");
  if (needAuth && Empty(user)) return resposeError("error smtp auth user");
  if (needAuth && Empty(password)) return resposeError("error smtp auth password");
  if (Empty(subject)) subject = "This is a test mail";
  if (Empty(body)) body = "This is a test mail\n";
  const char* portText = getval("smtpport");
  int port = portText != nullptr ? atoi(portText) : 25;
  if (port < 1 || port > 65535) port = 25;
  const char* ssl = getval("usessl");

  smtpkit::mailer mail(false, static_cast<unsigned short>(port));
  mail.setsubject(subject);
  mail.setsender(sender);
  mail.addrecipient(sender, smtpkit::mailer::TO);
  mail.setserver(server);
  QvString html;
  ReplaceLFtoBR(body, html);
  mail.setmessageHTML(std::string(html.c_str()));
  if (needAuth) {
    mail.username(user);
    mail.password(password);
    mail.authtype(smtpkit::mailer::LOGIN);
  }
  mail.setUseSSL(ssl != nullptr && atoi(ssl) >= 1);
  mail.send();
  const std::string& response = mail.response();
  if (response.compare(0, 4, "250 ") != 0) return resposeError(response.c_str());
  printf("Content-Type: text/plain\r\n\r\nsmtp test ok");
  return 0;
}
