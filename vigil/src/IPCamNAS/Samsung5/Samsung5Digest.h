// The Digest header of the Samsung5 monitors: they ask a page once without
// credentials, answer the camera's challenge (qop "auth", nc 00000001 and a
// fixed client nonce) and send the same header on every later connection of
// the monitor's run. The two monitors write the fields in different orders
// and separators, as the cameras were tested with.
//
// Stateless; any thread.
#pragma once

#include "base/QvString_linux.h"
#include "base/SocketHelper_linux.h"

enum Samsung5DigestStyle {
  SAMSUNG5_DIGEST_IO,     // HTTP/1.0; username, realm, nonce, uri, response, qop, nc, cnonce; ", "
  SAMSUNG5_DIGEST_MOTION  // HTTP/1.1 with Host and keep-alive; username, realm, nonce, uri, cnonce, nc, response, qop;
                          // ","
};

// Sends the challenge request for path on sock (connected by the caller)
// and reads the answer head (at most 2048 bytes) into head. Throws as the
// socket does.
void Samsung5Challenge(CSocketHelper& sock, const char* path, QvString* head);
// The authorized request for path answering the challenge in head; without
// a usable challenge the fields go out empty.
QvString Samsung5AuthorizedRequest(const char* host, const char* user, const char* password, const char* path,
                                   const QvString& head, Samsung5DigestStyle style);
