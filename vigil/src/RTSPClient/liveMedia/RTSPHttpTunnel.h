// The texts that open RTSP over HTTP: a GET connection for the replies and
// a POST connection for the base-64 requests, tied by one "x-sessioncookie".
//
// Plain functions; any thread (the cookie counter is shared by all clients
// of the process and advanced atomically).
#pragma once

#include <string>

// A fresh session cookie: the first 23 hex digits of the MD5 of the time of
// day and the incremented process-wide counter.
std::string makeTunnelSessionCookie();

// The GET request for urlSuffix, with the Authorization line (may be
// empty), the User-Agent line and the cookie.
std::string tunnelGetText(char const* urlSuffix, std::string const& authLine, std::string const& userAgentLine,
                          std::string const& cookie);
// The POST request of the same tunnel; its body (the requests) never ends.
std::string tunnelPostText(char const* urlSuffix, std::string const& authLine, std::string const& userAgentLine,
                           std::string const& cookie);
