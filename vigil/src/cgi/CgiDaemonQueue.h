// The web commands' side of the daemon's command queue: a command word
// sent, and the daemon's reply (type 1001) awaited for a bounded time.
//
// Replies name no request: the next one of the size asked is taken, and one
// of another size (another process's, to another kind of command) goes back
// into the queue unchanged. The waits are settings of "daemon.ini", section
// [CommandQueue]: "ReplyWaitMs" (5000) for every reply, "ReconnectWaitMs"
// (30000) for a camera's reconnection.
//
// One request per process, one thread.
#pragma once

#include <cstddef>

#include "base/Types.h"

constexpr DWORD CGI_REPLY_WAIT_MS = 5000;
constexpr DWORD CGI_RECONNECT_WAIT_MS = 30000;

// The settings; the defaults above when the file or key is missing or the
// value is not a number of 0 to 600000.
DWORD CgiReplyWaitMs();
DWORD CgiReconnectWaitMs();

// TRUE when the daemon's queue exists.
BOOL CgiDaemonQueueExists();

// Sends the word (at most 15 characters) with the type; FALSE when there is
// no queue or the send failed.
BOOL CgiSendCommand(long type, const char* word);

// Waits at most waitMs for the next reply of exactly size bytes into reply;
// FALSE (reply zeroed) on time-out or without a queue.
// REQUIRES: size <= 88.
BOOL CgiWaitReply(void* reply, size_t size, DWORD waitMs);
