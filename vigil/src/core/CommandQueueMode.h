// The permission bits of the daemon's command queue, which the archive
// process's queue takes too: [CommandQueue] "Mode" of "daemon.ini" as an
// octal number (e.g. 0660), owner read and write always kept and execute
// bits dropped; 0600 when the file or key is missing or the value is not an
// octal number.
//
// Thread-safe: reads the file on each call.
#pragma once

unsigned int CommandQueueMode();
