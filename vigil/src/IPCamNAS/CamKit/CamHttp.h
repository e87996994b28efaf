// One-shot camera pages and orders of the camera-family kit: every page a
// family reads or order it sends is one GET on its own connection through a
// CHttpHelper made for the call, with ready-made Basic credentials. The
// connect bound is the timing table's connectMs; the receive wait is the
// caller's (families differ: 5 s pages, 10 s slow pages). The head must be
// in within that wait and the body within twice it, however slowly the
// camera sends. Credentials are never logged.
//
// Stateless; any thread (each call uses its own client).
#pragma once

#include "base/Types.h"

struct CamHttpTarget {
  const char* host;
  long port;
  const char* base64Auth;  // empty: no credentials
};

// GET path; TRUE for status 200 with a body shorter than bodySize, which
// then lands in body as text. On failure body is left as it was (a 200 with
// a body of bodySize bytes or more fails too). socketFailed (may be null)
// gets whether the connection could not be made.
BOOL CamHttpRead(const CamHttpTarget& cam, const char* path, char* body, int bodySize, DWORD recvMs,
                 BOOL* socketFailed = nullptr);
// GET path; TRUE for status 200 or 204, nothing of the body kept.
BOOL CamHttpSend(const CamHttpTarget& cam, const char* path, DWORD recvMs);
