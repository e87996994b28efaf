/*
 * Builds and sends one HTML mail that reports dump files. doNotification accepts a single notice
 * name, loads the mail settings, picks the recipients and passes both to NotifyDumpOccurrence.
 * That function assembles the body from the system report and the folder listings, configures the
 * mail client, sends once and logs the server's reply. Everything runs on the calling thread with
 * local objects, and a failed send is not repeated.
 */
#include "events/DumpNotification.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/PathConst.h"
#include "base/StoreFileIO_linux.h"
#include "base/system_utils.h"
#include "events/SettingsFile.h"
#include "events/smtp.h"

namespace {

const char* const kDumpOccur = "dump_occur";
const char* const kSubject = "ZYLO Sentrio Privacy Notification: Dump Occurrence";
const char* const kBody = "<H1>ZYLO Sentrio Privacy Notification</H1>";

// The fallback applies only when no number can be read at the start: "abc" gives the fallback, but
// "25x" gives 25.
int Decimal(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  long v = strtol(text.c_str(), &end, 10);
  return end == text.c_str() ? fallback : static_cast<int>(v);
}

// Compares the end of the address with "@" plus the domain, ignoring case. Including the "@" keeps
// subdomains out: for domain "lab", an address ending in ".lab" has a dot where "@" must stand and
// fails.
bool InDomain(const std::string& address, const std::string& domain) {
  if (domain.empty()) return false;
  const std::string tail = "@" + domain;
  // Requires at least one character before the "@", and also keeps std::equal in bounds, since it
  // is given no end for the address.
  if (address.size() <= tail.size()) return false;
  return std::equal(tail.rbegin(), tail.rend(), address.rbegin(), [](char a, char b) {
    // tolower is undefined for negative values other than EOF, so a plain char above 127 must be
    // cast first.
    return tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b));
  });
}

void ListFolder(const std::string& folder, QvString& body) {
  std::vector<std::string> names;
  // A folder that cannot be listed adds nothing, not even its heading; an empty one still gets the
  // heading.
  if (!QvListDir(QvRootPath(folder).c_str(), names)) return;
  std::sort(names.begin(), names.end());
  QvString line;
  body += line.Format("<h3>Dump in %s</h3>\n", folder.c_str());
  for (const std::string& name : names) body += line.Format("%s<br>", name.c_str());
}

}  // namespace

int doNotification(const char* notify) {
  if (notify == nullptr || strcmp(notify, kDumpOccur) != 0) return -1;
  std::unique_ptr<CIniFile> file = OpenSettingsFile("email.ini");
  if (!file) return -1;
  CIniFile& ini = *file;

  HotlineOption option;
  option.szSMTP = ini.GetValue("Address", "SMTP");
  option.szSender = ini.GetValue("Sender", "SMTP");
  option.szSubject = ini.GetValue("Subject", "SMTP");
  option.szBody = kBody;
  // Login needs exactly "1" here, while UseSSL below accepts any nonzero number.
  option.bNeedAuth = ini.GetValue("Authentication", "SMTP") == "1";
  option.szSmtpUser = ini.GetValue("UserName", "SMTP");
  option.szSmtpPassword = ini.GetValue("Password", "SMTP");
  option.bUseSSL = Decimal(ini.GetValue("UseSSL", "SMTP"), 0) != 0;
  option.smtpPort = static_cast<DWORD>(Decimal(ini.GetValue("Port", "SMTP"), 25));

  const std::string domain = ini.GetValue("ContactorsDomain", "DumpNotice");
  std::vector<ContactInfo> contacts;
  // The index becomes the key suffix, so index 3 reads "Email3" and "Name3".
  for (int i : ContactIndices(ini, Decimal(ini.GetValue("Count", "Contactors"), 0))) {
    ContactInfo c;
    c.EMail = ini.GetValue("Email" + std::to_string(i), "Contactors");
    if (!InDomain(c.EMail, domain)) continue;
    c.Name = ini.GetValue("Name" + std::to_string(i), "Contactors");
    contacts.push_back(c);
  }
  // The configured mailbox is used only when no contact passed the domain test, and is itself not
  // held to that domain.
  if (contacts.empty()) {
    ContactInfo builtIn;
    builtIn.Name = "Sentrio";
    builtIn.EMail = ini.GetValue("Recipient", "DumpNotice");
    if (!builtIn.EMail.empty()) contacts.push_back(builtIn);
  }
  if (!contacts.empty()) NotifyDumpOccurrence(option, contacts);
  return 0;
}

void NotifyDumpOccurrence(const HotlineOption& option, const std::vector<ContactInfo>& contacts,
                          const smtpkit::Waits& waits) {
  // Keeps the low 16 bits of the port: 65561 would become 25.
  smtpkit::mailer mail(false, static_cast<unsigned short>(option.smtpPort & 0xffff));
  mail.setwaits(waits);
  mail.setsubject(kSubject);
  mail.setsender(option.szSender);
  for (const ContactInfo& c : contacts) mail.addrecipient(c.EMail, smtpkit::mailer::TO);

  QvString body = option.szBody;
  SystemInfo info;
  // Zero means success; otherwise the mail still goes out, without name and address.
  if (GetSystemInfoReport(&info) == 0) {
    body += "<h3>Computer Name: ";
    body += info.computer_name;
    body += "</h3><h3>IP: ";
    body += info.ipaddr;
    body += "</h3>";
  }
  for (int v = 1; v <= VOLUMES_COUNT; ++v) {
    const std::string volume = "/VOLUME" + std::to_string(v);
    ListFolder(volume + "/.DUMPS", body);
    ListFolder(volume + "/.DUMPS.bak", body);
  }
  mail.setmessageHTML(body);
  mail.setserver(option.szSMTP);
  mail.setUseSSL(option.bUseSSL != 0);
  if (option.bNeedAuth) {
    mail.username(option.szSmtpUser);
    mail.password(option.szSmtpPassword);
    mail.authtype(smtpkit::mailer::LOGIN);
  }
  mail.send();
  const std::string& response = mail.response();
  int code = 0;
  // A reply starting with "250 " logs ret=250, and one without a leading number logs 0. The code
  // is only logged and does not reach the caller.
  if (sscanf(response.c_str(), "%d ", &code) != 1) code = 0;
  fprintf(stderr, "MAIL RESPONSE = %s  ret=%d\n", response.c_str(), code);
}
