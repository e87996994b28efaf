// The table of "PosRecord.db": the day's database opens it (PosRecord.h) and
// the database helper copies its rows.
//
// Table PosRecord: Id (running row number), LogTime (YYYYMMDDhhmmss as a
// number, see FormatDateTimeLL), PosId (the POS device), CameraId (the
// associated camera id as text), CodePage (of the text), Description (the
// POS text).
#pragma once

constexpr const char* POS_RECORD_CREATE_TABLE =
    "CREATE TABLE IF NOT EXISTS PosRecord(Id INTEGER, LogTime LONGLONG, PosId INTEGER, CameraId TEXT, "
    "CodePage INTEGER, Description TEXT);";
