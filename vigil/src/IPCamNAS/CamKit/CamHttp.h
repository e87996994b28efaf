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

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "core/IPCamConstLite.h"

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

// A connection record's camera as a request target: its host and port and
// the Basic credentials of its account (empty when they do not fit).
struct CamRecordTarget {
  char auth[128] = "";
  CamHttpTarget cam{"", 80, ""};
};
// FALSE, out untouched, for a null record or one whose host or account is
// not terminated within its field. out->cam points into the record and into
// out: both must outlive its use.
BOOL CamTargetOfRecord(const LITE_CONNECT_PARAM* param, CamRecordTarget* out);

// Connects (the timing table's bound), sends request whole within the
// exchange bound and closes without reading an answer: the orders cameras
// take without replying. FALSE when the connection or the send failed.
BOOL CamSendWithoutAnswer(const char* host, long port, const QvString& request);
