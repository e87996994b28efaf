// Text checks, conversions, clocks and the account check.
//
// Free functions; all may run on any thread and keep no shared state except
// GetMsCount's start. None throws: failure shows in the result, and outputs
// are left as each comment says. Buffers are never written past the size
// given, and a text cut to fit never ends inside a UTF-8 character.
#pragma once

#include <time.h>

#include "base/Types.h"

// ---- Bounded texts ----------------------------------------------------------

// TRUE when a terminating zero occurs within the first buf_size bytes of buf;
// its position goes to *str_len. FALSE with -1 for a null buf, a buf_size of
// 0 or less, or no terminator in range. str_len may be null.
BOOL IsSafeString(const char* buf, int buf_size, int* str_len);
// TRUE when CR LF CR LF begins at some i < buf_size - 4 (a sequence ending on
// the very last byte is not found); *str_len gets i + 4. FALSE with -1
// otherwise. str_len may be null.
BOOL IsSafeStringLFLF(const char* buf, int buf_size, int* str_len);

// Replaces & < > ' " by their XML entities in place, within bufLen bytes.
// When the result does not fit it is cut before the first entity or
// character that would not, so it always ends with a terminator inside the
// buffer. Returns s; a null s or bufLen <= 0 leaves it alone.
char* escapeXML(char* s, int bufLen);
// Replaces every escChr in s by the text repChr (never rescanning what was
// inserted), in place within bufLen bytes, cut as escapeXML cuts. Returns s;
// null s or repChr, or bufLen <= 0, leave it alone.
char* escapeJSON(char* s, char escChr, const char* repChr, int bufLen);
// Makes the UTF-8 text str fit len bytes (terminator included) without
// splitting a character: a text of len bytes or more is cut at byte len - 1,
// moving back over every byte 0x7F..0xBF. Returns str.
// REQUIRES: len >= 1 (a null str or smaller len leaves it alone).
char* utf8Truncate(char* str, int len);

// ---- Conversions --------------------------------------------------------------

// Writes i as decimal text. REQUIRES: s holds at least 12 bytes.
void int2str(int i, char* s);
// Reads "a.b.c.d" (text after d ignored); each part below 256 gives
// ipdword = a<<24 | b<<16 | c<<8 | d (host order) and TRUE. Otherwise FALSE
// and ipdword untouched.
BOOL TransIPStrToDWORD(const char* s, DWORD& ipdword);
// TRUE when a TCP socket with address reuse can listen on port on all local
// addresses right now. FALSE for a port outside 1..65535.
BOOL PortCheck(int port);
// The credentials of an HTTP Basic Authorization header: Base64 of
// "username:password" as one token. User name and password are at most 31
// characters each and the joined text at most 63; both empty gives FALSE with
// auth untouched. A token that does not fit auth_size (terminator included)
// leaves auth empty and gives FALSE.
BOOL Build64Auth(const char* username, const char* password, char* auth, int auth_size);

// Camera pins: input pin p (0-15) of camera index c is 60000 + 32c + p, its
// output pin p is 60000 + 32c + 16 + p.
int GetDeviceIDFromPin(int cam_id, int pin, BOOL bInput);
// The inverse. REQUIRES: deviceID >= 60000.
void GetCamPinFromDeviceID(int deviceID, int& cam_id, int& pin, BOOL& bInput);
// Daylight saving is never reported as active: always 0.
int GetDaylightSavingTime();

// ---- Clocks ---------------------------------------------------------------
// The tick counts read the monotonic milliseconds of QvClock() (QvClock.h), so
// tests can move them. Both wrap after 2^32 ms; compare them by unsigned
// subtraction.

// The recorder's millisecond tick: 1000..1999 at the first call in the
// process, then growing with the monotonic clock. The start is taken once,
// from the clock installed at that first call.
DWORD GetMsCount();
// The monotonic clock itself in milliseconds, cut to 32 bits.
DWORD GetAbsMSCount();
// Sleeps the calling thread (real time) for millisecond ms; the microsecond
// count is taken in 32 bits, so one call sleeps at most 4294967 ms.
// A cancellation point.
void SleepMs(DWORD millisecond);
// Sleeps the calling thread (real time) for microsecond us; not interrupted
// by signals. A cancellation point.
void SleepUs(unsigned microsecond);
// Sleeps the calling thread (real time) for millisecond ms, or less when a
// signal handler ran meanwhile: FALSE then, so the caller can look at what
// the handler set.
BOOL SleepMsUntilSignal(DWORD millisecond);
// clock_add_ms (wxutil_linux.h) under the name the rest of the recorder uses.
int ClockAddMs(timespec* ts, DWORD dwMillisecond);

// ---- Account check ----------------------------------------------------------

// TRUE when password is that of the appliance account username in the shadow
// password file (read afresh each call). User name and password are at most
// 31 characters; an empty user name, an unknown account, an empty hash field
// and a locked account ("!", "*") give FALSE, and so does an account the
// system's login refuses for its age (expiry day come, or password expired
// and its inactive period passed; an empty field sets no limit). Gives no
// reason for a refusal.
BOOL CheckUserPW(const char* username, const char* password);
// The same check, telling a refused password from a password file that
// could not be read (out of descriptors, missing): a login answers the
// latter as the server's failure, never as a wrong password.
enum PasswordCheck { kPasswordMatches, kPasswordRefused, kPasswordStoreUnreadable };
PasswordCheck CheckUserPassword(const char* username, const char* password);
// TRUE when the shadow password file holds an account of exactly this name
// (at most 31 characters) that can log in: an empty hash field and a locked
// account ("!", "*") give FALSE, as they do for CheckUserPW.
BOOL IsApplianceAccount(const char* username);
