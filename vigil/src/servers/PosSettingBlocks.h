// The POS device settings as both servers send them: a chain of text
// blocks (a device, then each of its camera associations), each ending with
// the length of the next block, the last with a length of 0.
#pragma once

#include <string>
#include <vector>

#include "POS/VideoTagger.h"
#include "base/QvString_linux.h"
#include "base/SocketHelper_linux.h"

// The blocks of the devices in order, chain lines included.
std::vector<std::string> PosSettingBlocks(const std::vector<IVideoTagger*>& devices);
// Sends the reply head, then each block after a short pause, and reads the
// client's acknowledgement (up to its empty line, at most 30,000 bytes, all
// of it within wholeMs from the last block, 0: no bound; a longer or later
// one throws as the socket's reads do). Whether it carries status 200 after
// the protocol word ("QVSP/2.0", "QVPP/2.0").
bool SendPosSettingBlocks(CSocketHelper& peer, const QvString& head, const std::vector<std::string>& blocks,
                          const char* word, DWORD wholeMs);
