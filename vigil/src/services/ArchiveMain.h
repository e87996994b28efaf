// The automatic-archive process ("vigil autobackup"): once a day, in its
// execution minute, it archives yesterday's window of the chosen cameras to
// one FTP server through its archive handler, follows reload commands on
// its own queue (key 4042) and reports the start and end of every run to
// the daemon's command queue as "ARCHIVE" commands, the code as the type:
//
//   1 run started   2 backup server could not be used (after 3)
//   3 run not completed   4 cancelled because the settings changed
//   5 run finished
//
// A run that a crash or a kill cut is reported at the next start: 3 with
// its list of files left over (5 when every file had gone up).
//
// Settings: "autoarchive.ini" (sections AutoArchive, ArchiveServer,
// ArchiveServer00). One main thread paced by a timed wait of one turn
// (2 s), which SIGINT or SIGQUIT end; at most one upload worker.
#pragma once

#include <cstddef>

class IArchiveHandler;

// The record of queue 4042 as its senders build it.
constexpr size_t AAMSG_TEXT_SIZE = 32;
struct AAMsg {
  long mtype;                 // senders use 1
  char buf[AAMSG_TEXT_SIZE];  // command text, NUL-terminated
};

// The process body: 0 after an orderly stop, -1 when start-up fails.
int archivemrg_main();

// Sends one report to the daemon's queue without waiting: the send's result
// (0), or -1 when the queue does not exist. A full queue drops the report
// with an assertion line.
int alertMainLite(int code);

// Loads section AutoArchive into h; false when nothing was loaded (no
// file, a time missing or negative).
bool updateSchedule(IArchiveHandler* h);
// Loads the server into h; false when nothing was loaded (the server h had
// stays).
bool updateServerSettings(IArchiveHandler* h);
bool isTimeToExecute(IArchiveHandler* h);
bool doArchive(IArchiveHandler* h);
// True when a run was in progress and is stopped.
bool cancelArchive(IArchiveHandler* h);
void reclaimHandler(IArchiveHandler* h);

// One turn of the loop after its wait: at most one command of queue (the
// archive queue's id), then the execution minute (a run started, or one of
// an earlier day given up with 3), then the outcome of a run that ended
// (reported and reclaimed). isArchiving: a run was started in this minute.
void RunArchiveTurn(IArchiveHandler* h, int queue, bool& isArchiving);
