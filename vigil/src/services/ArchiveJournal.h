// The journal of an archive run in progress, "backup_running.log" in the
// archive process's working folder: the run's server and working folder,
// its record files, each upload as it begins and ends, and each record file
// once it went up. A run that ends, however it
// ends, removes it; a run that a crash or a kill cut leaves it, and the next
// start of the process finishes that run: its working folder removed, the
// files that did not go up listed in "backup_unfinished.log".
//
// Lines of text, appended without following links. Written by the archive
// process's main thread (start, recovery) and its upload worker (each
// file, the end), never by both at once.
#pragma once

#include <string>
#include <vector>

// The list of files a run left over, CR LF lines; the daemon mails it.
constexpr const char* kUnfinishedList = "backup_unfinished.log";

// Begins the journal of a run (any old one goes); server names the server
// (no password). False when it could not be written.
bool ArchiveJournalStart(const std::string& server, const char* workspace, const std::vector<std::string>& files);
// Notes that file (a record file of the list) went up.
void ArchiveJournalDone(const std::string& file);
// Notes that an upload to remote begins, and that the last one ended with
// nothing of it left partial on the server.
void ArchiveJournalUpload(const std::string& remote);
void ArchiveJournalUploadEnded();
// The run ended: the journal goes.
void ArchiveJournalEnd();
// At start: when a cut run left its journal, removes its working folder
// (only one the archive makes: "tmp_archive..." on a recording volume),
// writes the list of its files that did not go up (or removes the list
// when every one did) and the journal; true when there was a cut run.
// *allDone tells whether every file went up; *partial is the remote path of
// an upload the cut left unended ("" for none) on *server.
bool ArchiveJournalRecover(bool* allDone, std::string* partial, std::string* server);
