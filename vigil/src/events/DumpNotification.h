// The dump-occurrence notice: one mail, outside the mail action's queue,
// listing the entries of the data volumes' dump folders with the
// appliance's name and address. Offered; nothing in the daemon calls it.
//
// Settings: "email.ini" section "SMTP" (server, sender, login, TLS, port)
// and section "DumpNotice": "Recipient" (the mailbox that gets the notice
// when no contact is taken) and "ContactorsDomain" (contacts of "Contactors"
// whose address lies in this mail domain are taken). Both are empty unless
// set; with no recipient at all no mail is sent.
//
// Threads: any; blocks for the SMTP dialogue.
#pragma once

#include <vector>

#include "events/MailSettings.h"
#include "events/smtp_utils.h"

// -1 without reading a file when notify is not "dump_occur", -1 when
// "email.ini" cannot be read, else 0 whatever became of the mail.
int doNotification(const char* notify);

// Sends the notice to the addresses of contacts; the response line goes to
// standard error. Tests: waits of the client.
void NotifyDumpOccurrence(const HotlineOption& option, const std::vector<ContactInfo>& contacts,
                          const smtpkit::Waits& waits = smtpkit::Waits());
