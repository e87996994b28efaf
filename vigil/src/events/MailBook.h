// IMailBook: the mail settings, address book and mail sender as the mail
// action reads them; the event engine keeps them (under its option lock)
// and gives itself to the action when it makes it.
#pragma once

#include "base/QvString_linux.h"
#include "events/EventHandler.h"
#include "events/MailSettings.h"

class IMailBook {
 public:
  virtual ~IMailBook() = default;
  // A copy of the mail server settings.
  virtual void GetHotlineOption(HotlineOption& option) = 0;
  // The address of the first contact named exactly Name; "" when none.
  virtual QvString GetContactPersonInfo(const char* Name, ContactType type) = 0;
  // The sender every mail goes through; it lives as long as the book.
  virtual CEventHandler& GetEventHandler() = 0;
};
