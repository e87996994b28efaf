// The camera family registry: answers every question about a camera that
// depends on its driver family (model detection, capabilities, default
// account, web page, video settings) without the caller knowing the family.
//
// It answers from a constant table of family rows that the layer above the
// families installs (the shipped Vivotek, Orvel, Orvel2 and Hunt rows, see
// daemon/IPCamInfoFamily.h). A record's family row is the first enabled row whose
// manufactor equals its Manufacturer; when that row has no function for a
// question the answer is the failure value and no later row is tried. Every
// function gives its failure value for a null record (or a null settings
// record, sub-stream record or model name where it needs one) and for a
// record whose ModelName is not terminated within its array.
//
// Threads: the dispatch functions keep no state and run on the caller's
// thread, except IPCamGetModelParam, which fills a static array and must not
// run on two threads at once. "cameraparam.ini" is serialised by CIniFile's
// lock file.
#pragma once

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "core/IPCamConstLite.h"

// Makes the registry answer from list (count rows); until then, and with a
// null list, it has no family. The daemon layer installs the shipped
// families (daemon/IPCamInfoFamily.h) at the start of every role.
// Not thread-safe: call before any thread uses the registry.
void IPCamInstallFamilies(const IPCamInfoItem* list, int count);

// Model questions (asked with param->ModelName) and connection questions.
// Failure values: FALSE (counts untouched) ...
BOOL IPCamGetIOInfo(LITE_CONNECT_PARAM* param, int& diCount, int& doCount);
BOOL IPCamIsSupportMD(LITE_CONNECT_PARAM* param);
// ... IPCAM_SUPPORTED_PROTOCOL_ERROR (-1) ...
int IPCamSupportedProtocols(LITE_CONNECT_PARAM* param);
// ... LITE_PROTOCOL_NONE ...
LITE_PROTOCOL IPCamGetDefaultProtocol(LITE_CONNECT_PARAM* param);
BOOL IPCamIsProtocolEnabled(LITE_CONNECT_PARAM* param, LITE_PROTOCOL protocol);
BOOL IPCamGetWebInterfaceURL(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
// ... -1 ...
int IPCamGetCamNumInfo(LITE_CONNECT_PARAM* param);
// REQUIRES: userName and password hold LITE_USER_SIZE / LITE_PASSWORD_SIZE bytes.
BOOL IPCamGetDefaultUserNamePassword(LITE_CONNECT_PARAM* param, char* userName, char* password);
// ... kDUAL_STREAM_SUPPORT_NONE ...
DUAL_STREAM_SUPPORT IPCamIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL IPCamGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);
// ... 0 (no registered family answers).
int IPCamMotionRestrictionNum(LITE_CONNECT_PARAM* param);

// Read or write the camera's video settings over its own protocol. FALSE
// without network traffic when HostIP is empty or not terminated within 128
// bytes, or UserName or Password not within 32. After a successful write
// with a non-zero dwSleepInSec the caller's thread sleeps that long.
BOOL IPCamGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL IPCamSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);

// Asks each enabled family in table order to recognise the camera; the one
// that does fills ModelName, Brand and Manufacturer (TRUE). The walk stops
// with FALSE when a family reports that the camera was unreachable, or when
// one probe took more than 5500 ms.
BOOL IPCamAutoDetectModel(LITE_CONNECT_PARAM* param);

// The first non-zero family of any enabled row for (brand, model);
// LITE_MANUFACTORER_NONE for LITE_BRAND_NONE, a null model or no answer.
LITE_MANUFACTURER IPCamCheckManufacturer(LITE_BRAND brand, const char* modelName);

// The model names of a brand over all families, in a static array of at most
// 256 entries (only Name filled) shared by all callers and overwritten by the
// next call; *count gets the number. Null (count -1) past 256 entries.
const LITE_MODEL_PARAM* IPCamGetModelParam(LITE_BRAND brand, int* count);

// The display name of an enabled brand 1-41, else "None".
const char* IPCamGetBrandName(LITE_BRAND brand);
// The enabled brand whose name equals name case-insensitively (over at most
// 16 characters); LITE_BRAND_NONE for null or no match.
LITE_BRAND IPCamGetBrand(const char* name);

// Saved video settings of a channel in "cameraparam.ini", section
// "Camera%02d" (ID + 1). Save writes "Manufacturer" and the values whose
// flags are set; values holding a line break are refused (FALSE, nothing
// written). Load takes the flagged values only when the saved "Manufacturer"
// equals the record's; values taken before a missing one stay in *video.
BOOL IPCamSaveVideoParamInIni(const LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video, CAMERA_PARAM_INI* flags);
BOOL IPCamLoadVideoParamFromIni(const LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video, CAMERA_PARAM_INI* flags);

// For tests: makes the registry use another table for the object's lifetime.
// Not thread-safe: install before and remove after any thread uses the
// registry.
class CIPCamInfoListOverride {
 public:
  CIPCamInfoListOverride(const IPCamInfoItem* list, int count);
  ~CIPCamInfoListOverride();
  CIPCamInfoListOverride(const CIPCamInfoListOverride&) = delete;
  CIPCamInfoListOverride& operator=(const CIPCamInfoListOverride&) = delete;

 private:
  const IPCamInfoItem* m_prevList;
  int m_prevCount;
};

// For tests: makes IPCamGetBrandName and IPCamGetBrand read another brand
// list (LITE_BRAND_LAST rows) for the object's lifetime, so a test can
// enable a brand the shipped list leaves off. Same threading as above.
class CBrandListOverride {
 public:
  explicit CBrandListOverride(const BrandList* list);
  ~CBrandListOverride();
  CBrandListOverride(const CBrandListOverride&) = delete;
  CBrandListOverride& operator=(const CBrandListOverride&) = delete;

 private:
  const BrandList* m_prevList;
};
