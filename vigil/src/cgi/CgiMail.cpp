// "email_xml" and "email_update": the SMTP account and the address book of
// "email.ini", which the event engine rereads after "EMAIL".
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "base/QvString_linux.h"
#include "base/utils_files.h"
#include "base/utils_text.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiMail.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "core/CamMsg.h"

namespace {

// Every contact index writes two keys; a page never sends more.
constexpr int kMaxContacts = 256;

constexpr const char* kCantOpen = "Can't open <em>email.ini</em>";

// An XML text: escaped, and no longer than 32767 bytes.
std::string MailXml(const std::string& text) { return CgiEscaped(text, 32767, 32768); }

// A text parameter cut with utf8Truncate to fit limit bytes; "" when absent.
std::string Param(const char* name, int limit) {
  const char* v = getval(name);
  if (v == nullptr) return "";
  std::vector<char> buf(v, v + strlen(v) + 1);
  utf8Truncate(buf.data(), limit);
  return buf.data();
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// The contacts below the stored count that the file holds: a huge count
// costs no more than the file's size.
std::vector<int> ContactIndices(CIniFile& ini) {
  return IniKeyIndices(ini, "Contactors", {"Name%d", "Email%d"}, atoi(ini.GetValue("Count", "Contactors").c_str()));
}

struct Contact {
  std::string name, email;
};

}  // namespace

void ReplaceLFtoBsN(const char* in, QvString& out) {
  std::string s;
  for (const char* p = in; *p != '\0'; ++p) {
    if (*p == '\r') continue;
    if (*p == '\n') {
      s += "\\n";
    } else if (*p == '\\') {
      s += "\\\\";
    } else {
      s += *p;
    }
  }
  out = s.c_str();
}

int cgi_email_xml() {
  bool busy = false;
  std::unique_ptr<CIniFile> ini = CgiOpenSettings("email.ini", false, &busy);
  if (!ini) {
    CgiErrorPage(busy ? CgiCantOpenText("email.ini", true).c_str() : kCantOpen);
    return 0;
  }
  auto text = [&](const char* key) { return MailXml(ini->GetValue(key, "SMTP")); };
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n");
  printf("  <SMTP>    <Address>%s</Address>    <Port>%d</Port>    <UseSSL>%d</UseSSL>", text("Address").c_str(),
         ini->GetIntValue("Port", "SMTP", 25), ini->GetIntValue("UseSSL", "SMTP", 0));
  printf("    <Sender>%s</Sender>    <Subject>%s</Subject>    <Body>%s</Body>", text("Sender").c_str(),
         text("Subject").c_str(), text("Body").c_str());
  printf("    <Authentication>%s</Authentication>    <UserName>%s</UserName>    <Password></Password>  </SMTP>",
         text("Authentication").c_str(), text("UserName").c_str());
  for (int i : ContactIndices(*ini)) {
    const std::string n = std::to_string(i);
    printf("  <Contactor>    <Index>%d</Index>    <Name>%s</Name>    <Email>%s</Email>  </Contactor>", i,
           MailXml(ini->GetValue("Name" + n, "Contactors")).c_str(),
           MailXml(ini->GetValue("Email" + n, "Contactors")).c_str());
  }
  printf("</Root>\n");
  return 0;
}

int cgi_email_update() {
  setenv("LANG", "en_US.utf8", 1);
  setlocale(LC_CTYPE, "");

  const char* which = getval("UpdateSection");
  const std::string section = which != nullptr ? std::string(which).substr(0, 15) : "";
  const bool smtp = section == "SMTP" || section == "All";
  const bool contactors = section == "Contactors" || section == "All";
  const char* auth = getval("Authentication");
  const std::string address = Param("Address", 128), sender = Param("Sender", 128), subject = Param("Subject", 512),
                    userName = Param("UserName", 64), passwd = Param("Passwd", 64);
  QvString body;
  ReplaceLFtoBsN(Param("Body", 8192).c_str(), body);
  const char* portText = getval("Port");
  int port = 25;
  if (portText != nullptr && *portText != '\0') {
    port = atoi(portText);
    if (port < 0 || port > 65535) port = 25;
  }
  const char* ssl = getval("UseSSL");
  const int useSsl = ssl != nullptr && atoi(ssl) != 0 ? 1 : 0;
  int count = CgiIntParam("CCount", 0);
  if (count < 0) count = 0;
  if (count > kMaxContacts) {
    CgiErrorPage("Too many contacts");
    return 0;
  }
  std::vector<Contact> contacts(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    contacts[i].name = Param(("CName_" + std::to_string(i)).c_str(), 1024);
    contacts[i].email = Param(("CEmail_" + std::to_string(i)).c_str(), 1024);
  }
  // A line break would start a key of its own in the file.
  bool broken = false;
  if (smtp) {
    for (const std::string* t : {&address, &sender, &subject, &userName, &passwd}) broken |= HasLineBreak(*t);
  }
  if (contactors) {
    for (const Contact& c : contacts) broken |= HasLineBreak(c.name) || HasLineBreak(c.email);
  }
  if (broken) {
    CgiErrorPage("A line break is not allowed in <em>email.ini</em>");
    return 0;
  }

  bool busy = false;
  std::unique_ptr<CIniFile> ini = CgiOpenSettings("email.ini", true, &busy);
  if (!ini) {
    CgiErrorPage(busy ? CgiCantOpenText("email.ini", true).c_str() : kCantOpen);
    return 0;
  }
  if (contactors) {
    // The old count's keys.
    for (int i : ContactIndices(*ini)) {
      ini->DeleteRecord("Name" + std::to_string(i), "Contactors");
      ini->DeleteRecord("Email" + std::to_string(i), "Contactors");
    }
  }
  if (smtp) {
    ini->SetValue("Address", address, "SMTP");
    ini->SetValue("Sender", sender, "SMTP");
    ini->SetValue("Subject", subject, "SMTP");
    ini->SetValue("Body", body.c_str(), "SMTP");
    ini->SetValue("UserName", userName, "SMTP");
    if (!passwd.empty()) ini->SetValue("Password", passwd, "SMTP");
    ini->SetValue("Authentication", auth != nullptr && atoi(auth) == 1 ? "1" : "0", "SMTP");
    ini->SetValue("Port", port, "SMTP");
    ini->SetValue("UseSSL", useSsl, "SMTP");
  }
  if (contactors) {
    ini->SetValue("Count", count, "Contactors");
    for (int i = 0; i < count; ++i) {
      ini->SetValue("Name" + std::to_string(i), contacts[i].name, "Contactors");
      ini->SetValue("Email" + std::to_string(i), contacts[i].email, "Contactors");
    }
  }
  if (smtp || contactors) {
    if (!ini->FlushToFile()) {
      CgiErrorPage("Can't save <em>email.ini</em>");
      return 0;
    }
    NotifyBackupConfToFlash(nullptr);
    CgiSendCommand(CAMMSG_TYPE_ALL_CHANNELS, "EMAIL");
  }
  ini.reset();

  CgiHeaderLines("text/html");
  printf("<html>\n<head>\n\t<meta http-equiv=Content-Type content=\"text/html; charset=ISO-8859-1\">\n</head>\n");
  if (section == "SMTP") {
    printf("<body onLoad=\"javescript:document.location.href='/smtp.html'\">");
  } else if (section == "Contactors") {
    printf("<body onLoad=\"javescript:document.location.href='/contactors.html'\">");
  } else if (section == "All") {
    printf("<body onLoad=\"javescript:document.location.href='/web/nvr/smtp.html'\">");
  }
  printf("</body>\n</html>\n");
  return 0;
}
