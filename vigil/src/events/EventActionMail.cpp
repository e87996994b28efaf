// The mail members of CEventActionManager: "email.ini" and the address book.
#include <cstdlib>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"
#include "events/EventActionManager.h"
#include "events/NotifyAction.h"
#include "events/SettingsFile.h"

namespace {

// The entries the mail page keeps.
const int kPageContacts = 256;

// Leading digits count and what follows them is ignored, so "25x" gives 25. Empty text or "abc"
// gives the fallback, since strtol leaves end at the start when it finds no number.
int DecimalOr(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  long v = strtol(text.c_str(), &end, 10);
  return end == text.c_str() ? fallback : static_cast<int>(v);
}

}  // namespace

// The values are read into locals with no lock held and put in place together at the end. A failed
// open returns before a member is touched, and readers of the settings neither wait on the file
// nor see half a load.
BOOL CEventActionManager::LoadSmtpEmail(const char* iniFilename) {
  std::unique_ptr<CIniFile> file = OpenSettingsFile(iniFilename);
  if (!file) return FALSE;
  CIniFile& ini = *file;

  HotlineOption option;
  option.szSMTP = ini.GetValue("Address", "SMTP");
  option.szSender = ini.GetValue("Sender", "SMTP");
  option.szSubject = ini.GetValue("Subject", "SMTP");
  ReplaceBsNtoLF(ini.GetValue("Body", "SMTP").c_str(), option.szBody);
  // Authentication must be exactly "1", whereas any non-zero number turns SSL on.
  option.bNeedAuth = ini.GetValue("Authentication", "SMTP") == "1";
  option.szSmtpUser = ini.GetValue("UserName", "SMTP");
  option.szSmtpPassword = ini.GetValue("Password", "SMTP");
  option.bUseSSL = DecimalOr(ini.GetValue("UseSSL", "SMTP"), 0) != 0;
  option.smtpPort = static_cast<DWORD>(DecimalOr(ini.GetValue("Port", "SMTP"), 25));

  std::vector<ContactInfo> contacts;
  // Every entry up to the most the mail page keeps, a missing one empty;
  // past them only the entries the book holds, so a count no page writes
  // costs nothing.
  const int count = DecimalOr(ini.GetValue("Count", "Contactors"), 0);
  std::vector<int> entries;
  // Below 256 an entry's number is also its list position, as gaps are kept. With Count=300 this
  // loop adds 0 to 255 and the next one just those that ContactIndices returns from 256 up.
  for (int i = 0; i < count && i < kPageContacts; ++i) entries.push_back(i);
  for (int i : ContactIndices(ini, count))
    if (i >= kPageContacts) entries.push_back(i);
  for (int i : entries) {
    ContactInfo c;
    c.Name = ini.GetValue("Name" + std::to_string(i), "Contactors");
    c.EMail = ini.GetValue("Email" + std::to_string(i), "Contactors");
    contacts.push_back(c);
  }
  CQvAutoLock lock(&m_OptionCritSec);
  m_HotlineOption = option;
  // The old contacts move into the local vector, which is declared before the lock and so is freed
  // after the unlock.
  m_ContactList.swap(contacts);
  return TRUE;
}

void CEventActionManager::GetHotlineOption(HotlineOption& option) {
  CQvAutoLock lock(&m_OptionCritSec);
  option = m_HotlineOption;
}

void CEventActionManager::SetHotlineOption(const HotlineOption& option) {
  CQvAutoLock lock(&m_OptionCritSec);
  m_HotlineOption = option;
}

int CEventActionManager::GetContactPersonCount() {
  CQvAutoLock lock(&m_OptionCritSec);
  return static_cast<int>(m_ContactList.size());
}

QvString CEventActionManager::GetContactPersonName(int index) {
  CQvAutoLock lock(&m_OptionCritSec);
  if (index < 0 || index >= static_cast<int>(m_ContactList.size())) return QvString();
  return m_ContactList[static_cast<size_t>(index)].Name;
}

QvString CEventActionManager::GetContactPersonInfo(const char* Name, ContactType type) {
  CQvAutoLock lock(&m_OptionCritSec);
  if (Name == nullptr) return QvString();
  for (const ContactInfo& c : m_ContactList) {
    if (c.Name != Name) continue;
    if (type == ContactEmail) return c.EMail;
    // Another type reports an assertion; if that returns, the search goes on and yields an empty
    // string.
    QV_ASSERT_FAILF("contact type %d", static_cast<int>(type));
  }
  return QvString();
}

void CEventActionManager::GetAddressBook(std::vector<ContactInfo>& book) {
  CQvAutoLock lock(&m_OptionCritSec);
  book = m_ContactList;
}

void CEventActionManager::FormatContactor(const QvString& NameList, std::vector<QvString>& Result) {
  for (const QvString& piece : SplitPieces(NameList, ";")) Result.push_back(piece);
}

// SetAddressBook calls this with the option lock held, and that lock is not re-entrant, so it must
// not be taken here. One unknown name fails the rule; a rule without mail actions passes.
BOOL CEventActionManager::CheckActionContactor(EventItem& event) {
  for (ActionParam& entry : event.action) {
    if (entry.pAction == nullptr || entry.pAction->getType() != Notify_EMail) continue;
    std::vector<QvString> names;
    FormatContactor(entry.option, names);
    for (const QvString& name : names) {
      bool found = false;
      for (const ContactInfo& c : m_ContactList) found = found || c.Name == name;
      if (!found) return FALSE;
    }
  }
  return TRUE;
}

// The event lock comes first, as the lock order demands, because the rule lists are read too. The
// new book stays in place even when the result is FALSE.
BOOL CEventActionManager::SetAddressBook(const std::vector<ContactInfo>& book) {
  CQvAutoLock rules(&m_EventCritSec);
  CQvAutoLock lock(&m_OptionCritSec);
  m_ContactList = book;
  BOOL ok = TRUE;
  for (int c = 0; m_ChannelEvent != nullptr && c < MAX_NUM_OF_IPCAM; ++c)
    for (EventItem& rule : m_ChannelEvent[c]) ok = CheckActionContactor(rule) && ok;
  for (EventItem& rule : m_DInputEvent) ok = CheckActionContactor(rule) && ok;
  for (EventItem& rule : m_SystemEvent) ok = CheckActionContactor(rule) && ok;
  return ok;
}
