// Settings locations, small files and folders.
//
// Free functions used by every process of the recorder. None keeps state
// between calls except chkUPnPFile's reference time (set and read within one
// ClearUPnPTMPFiles call); all may run on any thread. Settings files are
// locked by CIniFile, not here.
//
// Every fixed path is taken through QvRootPath. Every location function
// returns a new string from malloc that the caller releases with free, or
// null. Files that a location probe creates get mode 0600: settings files
// hold camera and service passwords.
#pragma once

#include <cstdio>
#include <string>

#include "base/QvString_linux.h"
#include "base/Types.h"

// How a location function probes the file: RO needs it to exist and be
// readable; RW opens it for appending, which creates it when missing.
enum INI_PERM { INI_PERM_RO = 0, INI_PERM_RW = 1 };

// ---- Settings and data locations -------------------------------------------

// "/etc/nvr/<iniName>" when the file passes the probe.
// REQUIRES: iniName is not null.
char* GetIniLocation(const char* iniName, INI_PERM mode);
// "/tmp/<iniName>" under the same probe; null for a null name or a full name
// of 1024 bytes or more.
char* GetTempLocation(const char* iniName, INI_PERM mode);

// The e-map folder "./EMap" (relative to the current folder) when it lies on
// another disk than the root; created when missing and the current folder
// is on another disk. Null otherwise.
char* GetEmapLocationInHardDisk();
// "<e-map folder>/<iniName>" under the probe. Null when there is no e-map
// folder, or when iniName is not a plain file name (holds '/', ".." or a
// control character): the name comes from outside. Null too when a link or
// anything but a regular file stands at that name (never followed, nothing
// created through it).
char* GetEmapIniLocationFromHardDisk(const char* iniName, INI_PERM mode);
// The point-of-sale folder "./pos/" under the same rule as the e-map folder.
char* GetPosLocationInHardDisk();
// "Default.ini" is looked up by GetIniLocation; any other name as
// "./pos//<iniName>" under the probe. Null when there is no point-of-sale
// folder or the name is not a plain file name.
char* GetPosIniLocationFromHardDisk(const char* iniName, INI_PERM mode);
// The first e-map picture (EMAP_PATH x EMAP_FILENAME, in order) that is a
// regular file of more than 0 bytes; its size goes to *mapSize when given.
char* GetEMapLocation(int* mapSize);
// Reads "lenssetting.ini": per camera slot the "CameraPosition" text when
// "Enable" is 1 (cut to 15 characters), else "Disable". FALSE (slots
// untouched) when the file cannot be found or opened.
BOOL GetImmerVisionCameraPosition(char (*sIMVCameraPosition)[16]);
// True when s is a plain file name: not empty, no '/', no "..", no control
// characters.
bool IsPlainFileName(const char* s);

// ---- Flag and file operations ----------------------------------------------

// Creates "/tmp/nvr_backup_conf", which asks the appliance to back the
// settings folder up to flash. The argument is not used.
BOOL NotifyBackupConfToFlash(const char* filename);
// Copies srcFile over dstFile (destination first). FALSE for a null name, a
// source that does not open (the destination is then untouched) or a failed
// read or write. A new destination gets the source's permission bits.
// Copying a file onto itself succeeds and changes nothing.
BOOL CopyFile(const char* dstFile, const char* srcFile, BOOL bOverwrite);
// Copies fileName to backName (fileName + ".bak" when null). FALSE for a null
// or empty name, a source that does not open, or a failed copy.
BOOL backupFile(const char* fileName, const char* backName);
// Empties an existing readable file; FALSE otherwise.
BOOL removeFileContent(const char* fileName);
// Fills the list (allocated with new when *pNSs is null; the caller owns it)
// with the file's lines without their line feed, a last line without one
// included. r 1: a carriage return ending a non-empty line is removed; r 0: a
// line feed is appended to every line. FALSE for null arguments or a file
// that does not open.
BOOL readFileAsQvStrings(const char* filename, QvStrings** pNSs, BOOL r);
// The same for an open stream, read byte by byte: carriage returns are
// dropped; each line keeps the "\r\n" or "\n" that ended it unless r is 1; a
// last line without a line feed is not appended.
BOOL readFileAsQvStrings(FILE* fp, QvStrings** pNSs, BOOL r);

// ---- Paths and folders -------------------------------------------------------

BOOL IsDir(const char* fpath);
// Makes a relative path absolute against the current folder, in place.
// Leading "./" and "../" segments are resolved, later ones are kept as they
// are. Returns path, or null (path unchanged) when the current folder cannot
// be read, "../" climbs above the root or the result does not fit in bufLen.
char* ResolvePath(char* path, int bufLen);

// Decides for an entry's bare name (context null) whether to delete it.
typedef BOOL (*ChkIsDeleteFile)(const char*, void*);
// Deletes the regular files of a folder (name under 256 characters) that
// fnChk accepts (all when null); sub-folders and links stay. The count goes
// to *dels when given. FALSE, and nothing deleted, when a part of the path
// after the root prefix is a link.
BOOL ClearDir(const char* dir, ChkIsDeleteFile fnChk, int* dels);
// Deletes the camera search's session files ("upnp.<ms>") older than 40 s.
BOOL ClearUPnPTMPFiles(const char* path, int* dels);
// With flag non-null, first takes GetAbsMSCount() as the reference time.
// TRUE for "upnp.<n>" whose n lies more than 40000 ms (unsigned) before it.
BOOL chkUPnPFile(const char* fn, void* flag);

// Empties folders, then appends "<volume>/<date>" for each recording volume
// where that folder exists. 0 for a null date or one that is not a plain
// folder name (dates come from viewing clients).
int FindDateFolder(const char* date, QvStrings& folders);
// Empties folders, then collects the names of all recording day folders of
// all volumes, sorted, without duplicates; returns their number.
int FindAllDateFolder(QvStrings& folders);
// TRUE when filename is eight digits YYYYMMDD with a year 1900-2200, month
// 1-12, day 1-31, naming a folder in pathname (or the current folder).
BOOL CheckIsRecordDir(const char* filename, const char* pathname);
// TRUE when filename is "C" and five digits of 0-256, naming a folder.
BOOL ChechIsRecordChannelDir(const char* filename, const char* pathname);
bool sortStringDate(const std::string& d1, const std::string& d2);
