// The event-log database and point-of-sale records that a playback
// client's backup may carry, gathered into the backup folder.
//
// The functions run on the requesting connection's thread.
#pragma once

#include <vector>

#include "POS/VideoTagger.h"
#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "formats/BackupInfo.h"

// Writes the event-log entries of [start, end] whose camera is in the mask
// into "EventLog.db" of the folder bkPath (created with its table). dbPath
// is not used. FALSE when the database cannot be opened or a row not
// written.
BOOL PrepareEventLog(const QvString& dbPath, const QvString& bkPath, CDateTime start, CDateTime end,
                     DWORD64 SelectCamera);

// Copies the point-of-sale rows of [start, end] of every day folder from
// the start's day to the end's into "PosRecord.db" of the folder
// sBackupPath, and writes the settings of the POS devices associated with
// the chosen cameras as "pos/PosSetup.xml" there; adds both names to info.
// With no associated device every row of the range is copied. A day folder
// without a POS database gets an empty one. FALSE, names not added, when the
// database cannot be made, no day of the range has a folder, or a day's POS
// database cannot be read (rows copied before stay).
BOOL PreparePosRecord(CBackupInfo& info, const QvString& sBackupPath, CDateTime& startDateTime, CDateTime& endDateTime,
                      DWORD64 u64SelectedCamera);
// The devices (active first, then deleted, each once) associated with any
// of the camera ids; both lists emptied first. Reads g_pVideoTaggerContainer
// without a lock.
void GetPosListFromSelectedCamera(const std::vector<DWORD>& vCamList, std::vector<DWORD>& vPosList,
                                  std::vector<EPOS_Setting>& vPosSetting);
BOOL IsPosExist(const std::vector<DWORD>& vPosList, DWORD id);
BOOL IsCameraAssociated(const std::vector<ECamera_Association>& vAssociatedList, DWORD camId);
