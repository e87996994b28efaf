// Saved passwords of the clients: AES-256-GCM under a random key of the
// user's own, kept in $XDG_CONFIG_HOME/<developer name>/secret.key (mode
// 0600, made on first use). A protected value is text ("{vsec1}" and the
// Base64 of nonce, cipher text and tag), so it fits wherever the plain
// value was stored. Values are always written protected; a plain value
// (from a file written before) still reads as itself.
//
// Nothing here logs a value, plain or protected. Thread-safe.
#pragma once

#include <string>

namespace clientkit {

// The key file.
std::string SecretKeyPath();

// false (stored unchanged) when no key can be had.
bool ProtectSecret(const std::string& plain, std::string& stored);
// A protected value is decrypted: false (plain unchanged) when it does not
// open with this user's key. Any other value is its own plain text.
bool UnprotectSecret(const std::string& stored, std::string& plain);
bool IsProtectedSecret(const std::string& stored);

}  // namespace clientkit
