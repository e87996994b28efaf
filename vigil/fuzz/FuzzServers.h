// What the targets of the daemon's own servers share. An input is the
// bytes of one client connection. The sandbox holds the appliance's
// accounts: "viewer" with the password "secret" (/etc/shadow) and its
// rights in /etc/nvr/access (every camera, no e-map editing), and "admin"
// with the same password when asked for. Without it no login reaches the
// rights that make the recorder connect where a request names
// (point-of-sale boxes): a fuzzer must not send traffic off the machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vigilfuzz {

// Once per process, after SandboxRoot.
void InstallAccounts(bool withAdmin);

// The input as one connection to the service on port (see TalkTo), under
// an assertion-log budget.
void TalkInput(unsigned short port, const uint8_t* data, size_t size);

}  // namespace vigilfuzz
