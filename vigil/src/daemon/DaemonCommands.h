// The daemon's command loop on its queue and the commands it serves (the
// command words and their effects are listed in DaemonCommands.cpp).
//
// Main thread only: commands run one at a time, in the order the queue hands
// them out (lowest message type first).
#pragma once

#include <cstddef>

#include "base/Types.h"
#include "core/CamMsg.h"

class CQvSignalWatcher;

// Serves the queue until g_bQuit is set. The watcher (may be null) wakes
// the loop out of its wait once a termination signal came.
void RunCommandLoop(int queueId, CQvSignalWatcher* watcher);

// Runs one command: the message type and the first received bytes of its
// 16-byte text (the word ends at its first NUL or after 16 bytes).
void HandleCommand(int queueId, long type, const char* text, size_t size);
