// Default camera accounts that the web pages offer when a camera is added.
//
// They are settings: the settings file "cameraaccount.ini" may give, per
// family, a section "Manufacturer%d" (the LITE_MANUFACTURER number), or per
// family and brand "Manufacturer%d-Brand%d", with keys "UserName" and
// "Password". Without the file or the section the built-in table applies:
// Orvel and Orvel2 cameras ship with the account "admin" and an empty
// password; Vivotek-family cameras with "root" and an empty password
// (Vivotek, LevelOne), "admin" and an empty one (Tolmo) or "root" and
// "wepa" (Toshiba), and no known account for other brands. A configured value that does not fit the record's 32-byte
// fields is ignored (the built-in value applies). Values are never logged.
//
// Thread-safe: the file is read on every call under CIniFile's lock file.
#pragma once

#include "core/IPCamConstLite.h"

// Copies the default account of (family, brand) into userName and password
// (each LITE_USER_SIZE / LITE_PASSWORD_SIZE bytes); brand LITE_BRAND_NONE
// asks for the family's account for any brand. FALSE, buffers untouched,
// when neither the settings nor the built-in table know one.
BOOL GetDefaultCameraAccount(LITE_MANUFACTURER family, LITE_BRAND brand, char* userName, char* password);
