// The POS device settings as both servers send them: a chain of text
// blocks (a device, then each of its camera associations), each ending with
// the length of the next block, the last with a length of 0.
#pragma once

#include <string>
#include <vector>

#include "POS/VideoTagger.h"
#include "base/QvString_linux.h"

// The blocks of the devices in order, chain lines included.
std::vector<std::string> PosSettingBlocks(const std::vector<IVideoTagger*>& devices);
// Whether a client's acknowledgement of the blocks carries status 200 after
// the protocol word ("QVSP/2.0", "QVPP/2.0").
bool PosSettingAcknowledged(const QvString& confirm, const char* word);
