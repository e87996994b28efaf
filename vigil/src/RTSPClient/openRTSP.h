// Thin calls from the stream source into the RTSP client. Each takes the
// client as the source keeps it (a Medium that is an RTSPClient); those that
// take a client, or a session, fail (False or null) when it is null.
//
// Threads: the stream thread that owns the client's environment.
#pragma once

#include "RTSPClient/UsageEnvironment/UsageEnvironment.h"
#include "base/Types.h"

class Medium;
class MediaSession;
class MediaSubsession;

// RTSPClient::createNew with the first four, then the four client flags.
Medium* createClient(UsageEnvironment& env, int verbosityLevel, char const* applicationName,
                     unsigned short tunnelOverHTTPPortNum, BOOL bNotUsingCR, BOOL bNotUsingInterleaved,
                     BOOL bPanasonicOptionsWorkAround, BOOL bBoschHTTPWorkAround);

// DESCRIBE. With bForceAuth the first request already carries the account in
// Basic form (none without a user name); otherwise a user name makes the
// client answer a challenge, and without one no account is sent. The proxy
// and port arguments are not used. Returns the SDP text (delete[]) or null.
char* getSDPDescriptionFromURL(Medium* client, char const* url, char const* username, char const* password,
                               char const* proxyServerName, unsigned short proxyServerPortNum,
                               unsigned short clientStartPortNum, bool bForceAuth);
char* getSDPDescriptionFromURL(Medium* client, char const* url, char const* username, char const* password,
                               char const* proxyServerName, unsigned short proxyServerPortNum,
                               unsigned short clientStartPortNum);

// OPTIONS; the reply's "Public:" value (delete[]) or null.
char* getOptionsResponse(Medium* client, char const* url, char const* username, char const* password);

Boolean clientSetupSubsession(Medium* client, MediaSubsession* subsession, Boolean streamUsingTCP,
                              Boolean bVivo7KV2MultiCastWorkAround);
// PLAY of the whole session from 0, no end, scale 1.
Boolean clientStartPlayingSession(Medium* client, MediaSession* session);
Boolean clientTearDownSession(Medium* client, MediaSession* session);
// GET_PARAMETER; parameterValue gets a delete[] text or null.
Boolean getParameter(Medium* client, MediaSession* session, char const* parameterName, char*& parameterValue);
