// System V message queues: the daemon's command queue and the archive
// process's queue, shared by short-lived sender processes on the same host.
//
// Callers pass the message type and the message text separately; the kernel's
// record (a long type followed by the text) is built here, so the records the
// recorder defines keep fixed-width fields whatever the width of long.
//
// Thread-safe: no state. Every call returns 0 or the system error number.
#pragma once

#include <cstddef>

#include "base/Types.h"

// The largest message text these calls move.
constexpr size_t QV_SYSV_MAX_TEXT = 256;

// The queue of key; with create it is made when missing, with the permission
// bits of mode (e.g. 0600); with exclusive as well, an existing queue fails
// with EEXIST. *id gets the queue's identifier.
int QvSysVQueueGet(int key, BOOL create, unsigned int mode, int* id, BOOL exclusive = FALSE);

// Removes the queue and every message in it.
int QvSysVQueueRemove(int id);

// Appends one message of the type (> 0) with size bytes of text
// (size <= QV_SYSV_MAX_TEXT). noWait fails with EAGAIN instead of waiting
// while the queue is full.
int QvSysVQueueSend(int id, long type, const void* text, size_t size, BOOL noWait);

// Takes one message as msgrcv does with typeSelect (0: the first; > 0: the
// first of that type; < 0: the first of the lowest type up to -typeSelect).
// A longer message is cut to size bytes and still removed, so an over-long
// message can never jam the queue. *type and *received (may be null) get its
// type and the bytes stored in text (the rest of text is zeroed).
// REQUIRES: size <= QV_SYSV_MAX_TEXT.
// A signal delivered to the waiting thread ends the wait with EINTR.
int QvSysVQueueReceive(int id, long typeSelect, void* text, size_t size, BOOL noWait, long* type, size_t* received);

// The number of messages waiting, or -1 when the queue cannot be read.
long QvSysVQueueCount(int id);
