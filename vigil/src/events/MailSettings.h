// The mail settings of "email.ini" as the event engine keeps them: the SMTP
// server and login (HotlineOption) and the address book (ContactInfo), with
// the two text conversions of the mail path.
//
// Plain values; no locking here (the engine guards its copies with its
// option lock).
#pragma once

#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"

struct HotlineOption {
  QvString szSMTP;    // host name or dotted IPv4 address
  QvString szSender;  // "Name <address>" or a bare address
  QvString szSubject;
  QvString szBody;  // user text in front of every notice; real line feeds
  BOOL bNeedAuth = FALSE;
  QvString szSmtpUser;
  QvString szSmtpPassword;
  BOOL bUseSSL = FALSE;  // TLS from the first byte
  DWORD smtpPort = 25;
};

enum ContactType { ContactEmail = 1 };

struct ContactInfo {
  QvString Name;
  QvString Phone;
  QvString EMail;
  QvString Description;
};

// out = in with every line feed replaced by "<br>"; all else is kept.
void ReplaceLFtoBR(const char* in, QvString& out);
// out = in with each backslash-n pair turned into a line feed; any other
// backslash is dropped and the character after it kept.
void ReplaceBsNtoLF(const char* in, QvString& out);

// The non-empty pieces of text between the separators (any of seps), in
// order. Each call keeps its own state, so threads may split at once.
std::vector<QvString> SplitPieces(const QvString& text, const char* seps);
