// What a channel's old camera leaves behind in the event rules
// ("eventaction.ini") and the recording schedule ("schedule.ini") once the
// channel holds another model or none: its motion rule, the rules on its
// inputs, the output actions that drive its outputs and the schedule slices
// its motion or inputs trigger.
//
// A channel of 0 to NUM_OF_IPCAM - 1 is checked alone, a negative one means
// every channel (each against its present model, never forced), one of
// NUM_OF_IPCAM or more none. Broken entries (a rule section missing within
// its count, a module or pin or option that does not read) write an assert
// line and stay.
//
// One request per process; the files are held under their locks while they
// are edited.
#pragma once

#include "base/IniFile.h"
#include "base/Types.h"

// Runs both checks. eventChanged: "eventaction.ini" was saved changed;
// scheduleChanged: "schedule.ini" was replaced. The flags say what differs
// between the old and the new model; forceRemove drops every reference to
// the channel. TRUE when either file changed; FALSE, doing nothing, without
// "camera.ini".
BOOL CheckEventAndSchedule(int changedChannel, bool& eventChanged, bool& scheduleChanged, bool mdChanged,
                           bool diChanged, bool doChange, bool forceRemove);

// The event-rule check on open "camera.ini" and "eventaction.ini" (writer);
// does not save. true when a rule was removed or renamed or an option
// rewritten.
bool handleEventCheck(int changedChannel, CIniFile* camIni, CIniFile* evtIni, bool mdChanged, bool diChanged,
                      bool doChange, bool forceRemove);

// The slice check of the schedule file at iniSchdFullName, which is replaced
// whole (under its lock) when a slice line changed; true then. A lock held
// by another process leaves the file as it is.
bool handleScheduleCheck(int changedChannel, CIniFile* camIni, const char* iniSchdFullName, bool mdChanged,
                         bool diChanged, bool doChange, bool forceRemove);

// Blanks the entries "(Camera N)DOn ..." of one camera (actionOptionTestKey
// "(Camera N)") up to and with their ';' from a digital-output option text:
// all of them when forceRemove, else those with n >= doNum. true when the
// text changed (its spaces are then tidied by combineSpace).
bool removeDOFromOption(bool forceRemove, int doNum, char* optionBuf, const char* actionOptionTestKey);

// Drops leading and trailing spaces and makes every inner run one space.
void combineSpace(char* text);
// The same, and every space after '=', ':' or ',' goes.
void combineSpace2(char* text);
