// The Hikvision family's settings module: the model table, the registry
// functions that answer from it, model detection from the camera's device
// information (new and old firmware name their model differently), the
// encoder settings (HikvisionVideoParam.cpp) and the family's HTTP calls.
//
// The cameras speak XML over HTTP: documents whose root carries version
// "1.0" and the cameras' namespace. Reads are GETs with Basic credentials;
// orders are PUTs, with or without a document.
//
// The family is dormant: the shipped registry leaves its rows out.
// kHikvisionInfoRow is the capability row that binds it once a registry
// lists it (brand Hikvision enabled too).
//
// Stateless; any thread. The camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_HikvisionModelCount = 57;
extern const LITE_MODEL_PARAM sm_HikvisionModelParam[sm_HikvisionModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kHikvisionModels{sm_HikvisionModelParam, sm_HikvisionModelCount};

extern const IPCamInfoItem kHikvisionInfoRow;

// The cameras' XML namespace, as their root elements carry it.
extern const char kHikvisionXmlns[];
// Documents are read into buffers of this size.
constexpr int kHikvisionDocSize = 3072;
// Firmware released on or after this date number speaks the newer names.
constexpr int kHikvisionNewFirmwareDate = 100515;

int HikvisionGetCamNumInfo(const char* modelName);
LITE_PROTOCOL HikvisionGetDefaultProtocol(const char* modelName);
// TCP for every model; UDP for all but "DS-2CD7153-E".
BOOL HikvisionIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
int HikvisionSupportedProtocols(const char* modelName);
BOOL HikvisionIsSupportMD(const char* modelName);
BOOL HikvisionGetIOInfo(const char* modelName, int& diCount, int& doCount);
LITE_MANUFACTURER HikvisionCheckManufacturer(LITE_BRAND brand, const char* modelName);
BOOL HikvisionGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
BOOL HikvisionAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
BOOL HikvisionGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL HikvisionSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);

// ---- The family's camera calls ---------------------------------------------------

struct HikvisionCamera {
  const char* host;
  long port;
  const char* user;
  const char* password;
};

// TRUE when text holds the root start tag of element (such as "DeviceInfo")
// with version "1.0" and the cameras' namespace, in one piece.
bool HikvisionHasRoot(const char* text, const char* element);
// TRUE when a device-information document names a firmware date of
// kHikvisionNewFirmwareDate or later.
bool HikvisionIsNewFirmware(const char* deviceInfo);
// The index of the row with the longest name contained in model (the
// earlier row among equals); -1 when none.
int HikvisionMatchModel(const char* model);

// GET path; TRUE for status 200 with a body shorter than bodySize (as
// text). socketFailed (may be null): no connection.
BOOL HikvisionRead(const HikvisionCamera& cam, const char* path, char* body, int bodySize, DWORD recvMs,
                   BOOL* socketFailed = nullptr);
// PUT path with document (null: an empty body) as UTF-8 XML; TRUE for
// status 200 with an answer shorter than 16384 bytes.
BOOL HikvisionPut(const HikvisionCamera& cam, const char* path, const char* document, DWORD recvMs);
