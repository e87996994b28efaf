/*
 * Turns a refused login into one line on stderr: the reason is mapped to fixed text, the user name
 * is filtered byte by byte, and both are printed with the service and the peer.
 */
#include "servers/LoginRefusal.h"

#include <cstdio>
#include <string>

namespace {

const char* Words(LoginRefusal why) {
  switch (why) {
    case LoginRefusal::kNoAccount:
      return "no account of that name (\"access\" is read at start and again when \"/tmp/access.flag\" appears)";
    case LoginRefusal::kWrongPassword: return "wrong password";
    case LoginRefusal::kPasswordStoreUnreadable: return "the password file (\"/etc/shadow\") cannot be read";
    case LoginRefusal::kNoRight: return "the account has no right to this service";
    case LoginRefusal::kTooManyViewers: return "as many viewers as allowed are logged in";
  }
  // Reached only by a value outside the enumerators.
  return "refused";
}

}  // namespace

void SayLoginRefused(const char* service, const QvString& user, const QvString& peer, LoginRefusal why) {
  // The name comes from the network: nothing of it may steer the terminal.
  std::string name;
  for (const char* p = user.c_str(); *p != '\0' && name.size() < 64; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    name += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  fprintf(stderr, "vigil: %s login of \"%s\" from %s refused: %s\n", service, name.c_str(), peer.c_str(), Words(why));
}
