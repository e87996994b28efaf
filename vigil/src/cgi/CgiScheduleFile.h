// The replacement of "schedule.ini" by the text the schedule page posts
// ("schedule_data"), shared by "schedule_update" and
// "recordingmode_schedule_update", with the schedule kind ("schedule_mode"
// "week" or "day") written to "recordingmode.ini" on the way.
//
// The text goes to a temporary file of this request's own beside
// "schedule.ini" (unique name, 0600), is checked to load as a schedule file
// (every channel's every schedule through DaySchedule), and is renamed over
// "schedule.ini" while this process holds the file's lock, the one CIniFile
// users take. Readers without the lock see the old file or the new one
// whole, and two requests at once leave one text whole, never a mix.
//
// One request per process.
#pragma once

enum class CgiScheduleResult {
  kReplaced,     // "schedule.ini" holds the posted text
  kNotLoadable,  // the text is no schedule file; "schedule.ini" unchanged
  kNotReplaced,  // checked, but the rename failed; "schedule.ini" unchanged
  kFailed,       // an error page was written; the command ends
};

// Runs the replacement. Writes an error page only for kFailed: "Can't open
// <em>schedule.ini</em>" (not locatable), "There are no schedule_data!",
// "Can't open <em>PATH</em>" (the temporary file not written) and
// "Something error when replacing <em>schedule.ini</em>" (lock not taken).
CgiScheduleResult CgiReplaceSchedule();

// The error pages the callers write for the other results.
constexpr const char* kCgiScheduleNotLoadable = "Something error when loading <em>schedule.ini.tmp</em>";
constexpr const char* kCgiScheduleNotReplaced = "Something error when replacing <em>schedule.ini</em>";
