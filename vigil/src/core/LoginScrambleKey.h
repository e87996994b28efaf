// The key with which clients and servers scramble login passwords on the wire.
//
// It is a setting: key "ScrambleKey" of section "Login" in the settings file
// "login.ini". Without the file, the key, or with an unusable value (empty or
// longer than 256 bytes) the default "kq7-Rv2.Mz4p" applies, the key every
// client is built with. The value is read once, on first use, and is never
// written to any log.
//
// Thread-safe: the first call fixes the key for the process.
#pragma once

#include <string>

// The default key of the wire protocol.
constexpr const char* kDefaultLoginScrambleKey = "kq7-Rv2.Mz4p";

// The key in force (never empty): the settings' value at the first call.
const std::string& GetLoginScrambleKey();

// Reads the setting now (the value GetLoginScrambleKey would fix if called
// for the first time).
std::string LoadLoginScrambleKey();
