// The Hunt family's HTTP access: every page the family reads or order it
// sends is one GET on its own connection through a CHttpHelper made for the
// call, with ready-made Basic credentials (the cameras take nothing else).
// The credentials are never logged.
//
// Stateless; any thread (each call uses its own client).
#pragma once

#include "base/Types.h"

// The receive bounds of the family's pages: the ordinary pages and the slow
// status page. Both come from the kit's timing table.
enum HuntWait { HUNT_WAIT_PAGE, HUNT_WAIT_STATUS };

struct HuntCamera {
  const char* host;
  long port;
  const char* base64Auth;  // empty: no credentials
};

// GET path; TRUE for status 200 with a body shorter than bodySize, which
// then lands in body as text. On failure body is left as it was (a 200 with a
// body of bodySize bytes or more fails too). socketFailed (may be null) gets
// whether the connection could not be made.
BOOL HuntHttpRead(const HuntCamera& cam, const char* path, char* body, int bodySize, HuntWait wait = HUNT_WAIT_PAGE,
                  BOOL* socketFailed = nullptr);
// GET path; TRUE for status 200 or 204, nothing of the body kept.
BOOL HuntHttpSend(const HuntCamera& cam, const char* path);
