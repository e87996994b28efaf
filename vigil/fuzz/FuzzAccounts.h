// The appliance's accounts for the server targets: "viewer" with the
// password "secret" (a sandbox's /etc/shadow) and its rights in
// /etc/nvr/access (every camera, no e-map editing), and "admin" with the
// same password when asked for. Without it no login reaches the rights that make the recorder connect
// where a request names (point-of-sale boxes): a fuzzer must not send
// traffic off the machine.
#pragma once

namespace vigilfuzz {

// Once per process, after SandboxRoot.
void InstallAccounts(bool withAdmin);

}  // namespace vigilfuzz
