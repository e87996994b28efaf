// The recording store's tree and its writes (see README.md); the names and
// text lines themselves are in formats/RecordNames.h:
//
//   <root>/YYYYMMDD/                       day folder (local date)
//          C%05d.rcd                       day index of a channel
//          record.log                      operation log of the day
//          C%05d/%02d/C%05dA<17 digits>.dat  record files by start hour
//
// Writers append each text line with one O_APPEND write through the store's
// file-I/O seam, then fsync, so a line is either whole or torn at the end of
// the file, never interleaved. Readers here never throw and skip what they
// cannot parse.
//
// Thread-safe: WriteSystemRecordLog serialises record.log appends on one
// process-wide lock (taken after a channel lock, never before one); a
// channel's day index is appended only under that channel's lock.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "formats/RecordNames.h"
#include "formats/ScheduleTypes.h"

// Appends one operation line for t under root (trailing "/" or not) into the
// day folder of t's date, making the folder. Nothing happens for a null or
// empty root or one on the system root's file system. Failures are silent.
void WriteSystemRecordLog(const tm* ptm, int channel_index, ScheduleOperation op, const char* path);
// The process-wide lock of the record.log appends: a reader that rewrites a
// day's log holds it so that no append is lost in between.
class CQvCritSec;
CQvCritSec& RecordLogLock();
// The same from a RecordTime; FALSE when the line was not written and synced
// (it is then kept and appended again later, see AppendStoreLineOrKeep).
BOOL WriteRecordLogLine(const RecordTime& t, int channel, ScheduleOperation op, const char* root);
// What became of a line given to AppendRecordLogLine.
enum class RecordLogWrite {
  kWritten,  // on disk
  kKept,     // the append failed: kept and appended again later, in order
  kNoDisk,   // the root is not on a recording disk: nothing written or kept
};
// WriteRecordLogLine telling a line kept from one the gone disk did not take.
// A line the gone disk did not take still counts as this process's last for
// the channel (RecordLogOpenedHere) unless it is to be given again later
// (!noteWhenGone).
RecordLogWrite AppendRecordLogLine(const RecordTime& t, int channel, ScheduleOperation op, const char* root,
                                   bool noteWhenGone = true);
// Whether the last line this process wrote into that record.log for the
// channel, or meant to while its disk was gone, starts an operation: it is
// running, not left open by a crash.
// REQUIRES: RecordLogLock() held.
bool RecordLogOpenedHere(const char* logPath, int channel);

// ---- Store writes ----------------------------------------------------------

// A whole text file of the store ("" when it cannot be read).
std::string ReadStoreText(const char* path);
// Appends a line in one O_APPEND write, then fsyncs the file. A torn end
// (no line feed) is cut first so the line stands on its own; a short or
// failed write is cut back to the size before it. FALSE when the line is
// not on disk.
BOOL AppendStoreLine(const char* path, const QvString& text);
// The same, but a line that fails is kept and appended again (after any
// earlier kept lines of that file) by the next append to the file or by
// RetryPendingStoreLines.
BOOL AppendStoreLineOrKeep(const char* path, const QvString& text);
// Cuts a torn end (a last line a power cut left without its line feed), so
// readers and the next append see whole lines only. TRUE when the file ends
// in a whole line (or does not exist) afterwards.
BOOL CutTornStoreLine(const char* path);
// Appends the kept lines whose folder is on a recording disk; the number
// still kept. Called at every file close and disk tick.
size_t RetryPendingStoreLines();
// The lines kept for one file, oldest first.
std::vector<std::string> PendingStoreLines(const char* path);
// Tests: forgets every kept line (a process that ended).
void DiscardPendingStoreLines();
// The lock that serialises appends to path; a reader that must see the file
// and its kept lines at one moment holds it.
class CQvCritSec;
CQvCritSec& StoreLineLock(const char* path);
// Makes a folder (0777); a folder made here is synced with its parent so its
// entry survives a power cut. Anything else standing at path is renamed to
// "<path>.blocked-<YYYYMMDDhhmmss>" first, with a system-log line. TRUE when
// the folder exists afterwards.
BOOL MakeStoreDir(const char* path);
// A line for the system text log (when it runs) and the daemon's trace.
void StoreNotice(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The wall clock (QvClock) in whole seconds and milliseconds.
void StoreWallNow(time_t& seconds, WORD& ms);
// TRUE when name ends with suffix.
bool NameEndsWith(const std::string& name, const char* suffix);

// ---- Volumes -----------------------------------------------------------------

// TRUE when path exists and lies on another file system (device) than the
// system root: a mounted recording disk.
BOOL IsOnRecordingDisk(const char* path);

// ---- Folder predicates -------------------------------------------------------

extern "C" {
BOOL IsRecordChannelDir(const char* filename, const char* pathname);
BOOL IsRecordDir(const char* filename, const char* pathname, BOOL bCheckRcd);
BOOL chkVideoFile(const char* fn, void* flag);
}
BOOL FindNewestFolder(const char* path, QvString& fold);
BOOL FindOldestFolder(const char* path, QvString& fold);
// Full paths of the newest day folders over all record roots.
BOOL GetLastRecordFolder(QvStrings& dirs);

// ---- Walking the store -------------------------------------------------------

// The record files of a channel under root: every .rcd entry of every day
// folder in day order and line order (paths relative to root), then, when
// withUnindexed, the .dat files no line names, by name.
std::vector<std::string> ListChannelRecordFiles(const char* root, int channel, bool withUnindexed);
