// The daemon's command queue: its creation at start-up with the permission
// mode of the settings, and the replies.
//
// Main thread only.
#pragma once

#include <cstddef>

#include "base/Types.h"

// CommandQueueMode, the queue's permission bits from the settings.
#include "core/CommandQueueMode.h"

// Gets the queue of the daemon's key, removes it with every message left
// from an earlier run, and makes it afresh with mode. FALSE, with
// "msgget FAIL" on standard output, when no queue can be had.
BOOL CreateCommandQueue(unsigned int mode, int* id);

// Removes the queue; "msgctl(IPC_RMID) FAIL errno=%d" when that fails.
void RemoveCommandQueue(int id);

// Puts a reply of type 1001 with size bytes into the queue without waiting:
// a queue filled up by others must not stall the command loop. A failure is
// reported on standard output.
void SendCommandReply(int id, const void* data, size_t size);
