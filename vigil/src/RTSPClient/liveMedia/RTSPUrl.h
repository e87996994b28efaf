// "rtsp://" URLs of the RTSP client: host and port, the credentials that a
// URL may carry ("user:password@host"), and the forms without them that go
// on the wire and into log lines.
//
// User names and passwords that hold reserved characters travel
// percent-encoded in a URL ("@" as %40, ":" as %3A, "/" as %2F, "%" as %25);
// parsing decodes them.
//
// Plain functions without state; any thread (parseRTSPURL writes the result
// message of the environment it is given, so only its thread may call it).
#pragma once

#include <cstdint>
#include <string>

#include "RTSPClient/groupsock/GroupsockHelper.h"
#include "RTSPClient/liveMedia/RTSPCommon.h"

// Resolves the host of url to an address and gives its port (554 when none)
// and, when urlSuffix is given, where the part after host and port starts
// (inside url). False with the reason in the result message: "URL is not of
// the form ...", "URL is too long" (host over 99 characters), "No port
// number follows ':'", "Bad port number", "Failed to find network address
// for ...". Messages never quote credentials.
Boolean parseRTSPURL(UsageEnvironment& env, char const* url, netAddressBits& address, portNumBits& portNum,
                     char const** urlSuffix = nullptr);

// The credentials written into url ("rtsp://user:password@host..."),
// percent-decoded; False when it has none. A user name without ":" gives an
// empty password.
Boolean parseRTSPURLUsernamePassword(char const* url, std::string& username, std::string& password);

// url without its "user:password@" part (unchanged when it has none). This
// is the form requests and log lines use.
std::string urlWithoutCredentials(char const* url);

// text with the characters that would end or split the credentials of a URL
// (and "%", blanks and controls) percent-encoded.
std::string encodeURLCredential(char const* text);

// url (which may already hold credentials, then replaced) with the given
// user name and password written in, encoded.
std::string urlWithCredentials(char const* url, char const* username, char const* password);
