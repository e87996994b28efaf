// STAND-IN shared by the server stand-ins (live, playback and event
// notification) until their subsystems are built: a responder that ends each
// connection at once, and the one settings read they need.
//
// Thread-safe: no state.
#pragma once

#include "base/TCPService.h"

// Accepts the connection and closes it without a word.
class CStandinResponder : public CTCPResponder {
 protected:
  void Do() override {}
};

// The integer key of a section of a settings file in "/etc/nvr"; def when the
// file, the key or its value is missing.
int StandinIniInt(const char* iniFile, const char* section, const char* key, int def);
