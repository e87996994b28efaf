// The mail client's reading of an SMTP server's replies through a whole
// dialogue: greeting, EHLO (HELO after a refusal), AUTH LOGIN or PLAIN,
// MAIL FROM, RCPT TO, DATA and the reply to the message, multi-line replies
// ("250-...") among them. The server is the input, on loopback.
//
// Input: a flags byte (bit 0: log in; bit 1: PLAIN instead of LOGIN), then
// every byte the server sends.
#include <string>

#include "FuzzSupport.h"
#include "events/smtp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 100000) return 0;
  static vigilfuzz::CLoopbackServer server;
  vigilfuzz::CFuzzInput in(data, size);
  const uint8_t flags = in.Byte();
  server.Serve(in.Rest());
  {
    smtpkit::mailer mail(false, server.Port());
    smtpkit::Waits waits;
    waits.connectRoundMs = 500;
    waits.ioMs = 500;
    waits.replyMs = 2000;
    mail.setwaits(waits);
    mail.setserver("127.0.0.1");
    mail.setsender("Recorder <nvr@example.com>");
    mail.addrecipient("ops@example.com");
    mail.addrecipient("Guard <guard@example.com>", smtpkit::mailer::Cc);
    mail.setsubject("Motion on camera 1");
    mail.setmessage("Motion detected.");
    if (flags & 1) {
      mail.username("nvr");
      mail.password("secret");
      mail.authtype((flags & 2) ? smtpkit::mailer::PLAIN : smtpkit::mailer::LOGIN);
    }
    mail.send();
  }
  server.Wait();
  return 0;
}
