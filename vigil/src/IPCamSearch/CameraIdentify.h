// Turning what the camera search finds into result lines: an SSDP answer
// (DataProcess: the device description behind its LOCATION, read by
// GetDetails) or a brand searcher's camera (DataProcess2). The vendor is
// mapped to a brand of the brand list, the model to the form its family's
// table holds, and the family registry must know it; then SaveResult writes
// one "<IPCamera>...</IPCamera>" line to the search's result file.
//
// The older search handler uses the Old variants, with a result state of its
// own.
//
// Threads: the callbacks run on the device finder's thread, one at a time;
// they are the only writers of a state's file. new_device_time is also read
// by the search process's main thread.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

#include "base/Types.h"
#include "core/IPCamConstLite.h"

// The open result file of one search (records are written only while it is
// set) and the GetMsCount of the last datagram from a new address.
struct SearchRecordState {
  FILE* pSaveFile = nullptr;
  std::atomic<DWORD> new_device_time{0};
};
SearchRecordState& CurrentSearchState();
SearchRecordState& OlderSearchState();

// The five texts read from a device description (sizes include the zero).
struct SsdpFields {
  char vendor[255];
  char modelNumber[255];
  char macText[32];
  char presentation[255];
  char modelName[255];
  SsdpFields();
};

// The two manufacturer texts by which the maker of the Eneo brand's cameras
// names itself in descriptions; empty texts (the default) match nothing.
void SetEneoManufacturerTexts(const char* first, const char* second);
// Takes them from the settings file "camerasearch.ini", section "Eneo", keys
// "Manufacturer1" and "Manufacturer2"; a missing file or key gives empty.
void LoadEneoManufacturerTexts();

// Fetches the description at url ("http://host[:port]/path", 4095 bytes at
// most, 5 s at most) into the fields. 0 for a null argument, an unusable or
// link-local URL, or (when onlyHost is given) a host other than onlyHost;
// otherwise 1, also when nothing came.
int GetDetails(char* url, char* vendor, char* modelNumber, char* macText, char* presentation, char* modelName,
               const char* onlyHost = nullptr);
int GetDetailsOld(char* url, char* vendor, char* modelNumber, char* macText, char* presentation, char* modelName,
                  const char* onlyHost = nullptr);

// The fields from a description body (what GetDetails does after the fetch).
void ReadDescription(const char* body, SsdpFields& f);
void ReadDescriptionOld(const char* body, SsdpFields& f);

// The camera's address and HTTP port from a presentation URL: the host of
// "http://host[:port]/..." (port 80 without one, or below 1), or the whole
// text with port 80.
void SplitPresentation(const char* presentation, std::string& address, int& port);

// The vendor rules (first match wins) and the model rules of a brand.
void ApplyVendorRules(SsdpFields& f);
void ApplyModelRules(LITE_BRAND brand, SsdpFields& f);
void ApplyVendorRulesOld(SsdpFields& f);
void ApplyModelRulesOld(LITE_BRAND brand, SsdpFields& f);

// The datagram callbacks of the device finder. sender is the datagram's
// source: a description is fetched from that host only.
void DataProcess(DWORD userData, BYTE* data, int length, const char* sender);
void DataProcessOld(DWORD userData, BYTE* data, int length, const char* sender);
// The camera callback.
void DataProcess2(DWORD userData, const char* address, int port, const char* mac, const char* brand, const char* model);

// One record line with the default account into CurrentSearchState's file;
// 0 when the manufacturer is 0 or no file is open.
int SaveResult(LITE_BRAND brand, LITE_MANUFACTURER manufacturer, const char* model, const char* address, int port,
               const char* macText);
// The form without the default account ("by brand").
int SaveResult2(LITE_BRAND brand, LITE_MANUFACTURER manufacturer, const char* model, const char* address, int port,
                const char* macText);
