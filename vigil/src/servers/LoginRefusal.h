// Why a viewer's login was refused, said in words on the daemon's terminal:
// the reply carries only a number, which tells the person at the recorder
// nothing (an account written into "access" while the recorder runs, for
// one, is read only when the access flag appears).
#pragma once

#include "base/QvString_linux.h"

enum class LoginRefusal {
  kNoAccount,
  kWrongPassword,
  kPasswordStoreUnreadable,
  kNoRight,
  kTooManyViewers,
};

// The line "vigil: <service> login of "<user>" from <peer> refused: <why>",
// with anything but printable ASCII in the user name shown as '?' and the
// name cut to 64 characters. Any thread.
void SayLoginRefused(const char* service, const QvString& user, const QvString& peer, LoginRefusal why);

// How long a login answered to a viewer that has shut its sending half waits
// to learn whether it took the answer (it only finished sending) or reset
// the connection (it had closed): a round trip, with room for a busy link.
constexpr int kLoginReplyTakenMs = 2000;
