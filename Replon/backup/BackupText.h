// The backup dialogs' texts by string-table id, translated for the loaded
// language (the English text when no translation is loaded).
#pragma once

#include <string>

#include "base/Types.h"

namespace replon {

// The done box's note on files not cut to the range (%d: how many).
constexpr UINT kBackupTextKeptWhole = 40101;
// Its note on a record file kept as it came because its digest fails (%s:
// the file's name).
constexpr UINT kBackupTextDigestFails = 40102;

// Empty for an id the backup does not use.
std::string BackupText(UINT id);

// A backup's size as its estimate and its done box both say it, in MiB:
// to the nearest tenth below 10 ("0.2"; at least "0.1" for any byte),
// whole above ("12").
std::string BackupMegabytes(unsigned long long bytes);
// The text id with its number (its first %d or %u) as BackupMegabytes
// gives it.
std::string BackupTextWithSize(UINT id, unsigned long long bytes);

}  // namespace replon
