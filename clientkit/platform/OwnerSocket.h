// A local stream socket only the user who made it may use: the control
// channel of a host program.
//
// Thread-safe: no state; the caller owns the descriptors it gets.
#pragma once

#include <string>

namespace clientkit {

// Listens (backlog 1) at path, which is replaced when something stands
// there; the socket file is the owner's only from its first moment (mode
// 0600). -1 on failure. REQUIRES: path fits a local socket address.
int ListenOwnerSocket(const std::string& path);

// Accepts one connection and keeps it only when the peer runs as this
// process's user; -1 when none came or it was another user's (closed).
int AcceptOwnerPeer(int listenFd);

}  // namespace clientkit
