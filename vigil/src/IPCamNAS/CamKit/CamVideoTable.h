// A camera family's video settings as data, read and written by one engine.
// A family gives what its camera's settings look like: the pages the reader
// asks for, the reply keys and the field each fills (with a small function
// where the camera's text is not the value), the lists it offers, and the
// requests a write sends, each built from one value. What does not fit a row
// (a section parser, a model-dependent list) stays beside the table as a
// function the table names.
//
// Tables are constant data; the engine keeps no state. Any thread.
#pragma once

#include <vector>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "core/IPCamConstLite.h"

enum CamVideoField { CAM_VIDEO_NONE, CAM_VIDEO_RESOLUTION, CAM_VIDEO_FRAMERATE, CAM_VIDEO_QUALITY, CAM_VIDEO_AUDIO };

// The lists and fixed values a family offers. A null text, or a negative
// number, leaves that field as it was.
struct CamVideoLists {
  long formatList = -1;  // VideoFormatList
  int format = -1;       // VideoFormatValue (an eCompressType)
  const char* resolutionNames = nullptr;
  const char* resolutionValues = nullptr;
  const char* framerateNames = nullptr;
  const char* framerateValues = nullptr;
  const char* qualityNames = nullptr;
  const char* qualityValues = nullptr;
  int hasAudio = -1;  // bHasAudio
};

// Writes the lists into video.
void CamVideoApplyLists(const CamVideoLists& lists, CAMERA_VIDEO_PARAM* video);

// Reads the settings page at path into text (size bytes, zeroed by the
// engine); false fails the read. Families whose pages are plain GETs use
// CamVideoHttpPage.
typedef bool (*CamVideoPageReader)(const CamHttpTarget& cam, const char* path, char* text, int size);

// CamHttpRead with the timing table's receive wait.
bool CamVideoHttpPage(const CamHttpTarget& cam, const char* path, char* text, int size);

// The value of a field from the camera's text; false fails the read.
typedef bool (*CamVideoConvert)(const char* text, QvString& value);

// One reply key: the field it fills and the page it is read from (an index
// into the table's pages; a key naming no page fails the read), by the
// table's rule (or its key reader). By rule, a value of 256 characters or
// more counts as missing. For CAM_VIDEO_AUDIO the value "1" enables audio
// and any other disables it (a convert gives "1" or "0" for other texts).
struct CamVideoKey {
  CamVideoField field;
  int page;
  const char* key;
  bool required;            // a missing key fails the read; else the field stays
  CamVideoConvert convert;  // null: the camera's text is the value
};

// What a family reads by its own rules, from the pages' texts (in the
// table's order), after the keys; FALSE fails the read.
typedef BOOL (*CamVideoParser)(const char* const* pages, CAMERA_VIDEO_PARAM* video);

// A family's own way to find a key's value in a page text, in place of the
// table's rule and without the engine's length limit; false counts as a
// missing key.
typedef bool (*CamVideoKeyReader)(const char* text, const char* key, QvString& value);

struct CamVideoReadTable {
  const char* const* pages;
  int pageCount;
  int pageSize;  // bytes per page buffer
  CamVideoPageReader read;
  CamOptionRule rule;  // how the keys' values are found
  const CamVideoKey* keys;
  int keyCount;
  CamVideoParser parse;  // may be null
  CamVideoLists lists;
  CamVideoKeyReader keyRead = nullptr;  // null: the keys are found by rule
};

// Reads the pages in order (the first failed page fails the read, no later
// page is asked for), then the keys in order, then the parser; the lists
// are written only when all of these succeeded. FALSE on a failure, with
// the fields filled so far left filled.
BOOL CamVideoRead(const CamVideoReadTable& table, const CamHttpTarget& cam, CAMERA_VIDEO_PARAM* video);

// What a refused write request does to the write.
enum CamVideoRefusal {
  CAM_VIDEO_REFUSAL_FAILS,    // the write fails; the later requests still go out
  CAM_VIDEO_REFUSAL_STOPS,    // the write fails at once
  CAM_VIDEO_REFUSAL_IGNORED,  // the write goes on as if taken
};

// One write request: format is the path with one conversion per value.
// Resolution, frame rate and quality go in as text ("%s", up to three, in
// the order of fields, the rest CAM_VIDEO_NONE), percent-encoded with the
// table's keep characters. Audio stands alone as a number ("%d"): audioOn
// or audioOff by bEnableAudio, or, when audioOn is negative, the flag as it
// stands. An order with a text function takes its text ("%s", not encoded
// by the engine) in place of the fields.
typedef QvString (*CamVideoText)(const char* model, const CAMERA_VIDEO_PARAM& video);
struct CamVideoOrder {
  const char* format;
  CamVideoField fields[3];
  int audioOff;
  int audioOn;
  CamVideoRefusal refusal = CAM_VIDEO_REFUSAL_FAILS;
  // null: always sent; else sent only when it holds for the camera's model
  // and the values.
  bool (*when)(const char* model, const CAMERA_VIDEO_PARAM& video) = nullptr;
  bool gapAfter = false;  // the timing table's order gap after it is sent
  CamVideoText text = nullptr;
};

struct CamVideoWriteTable {
  const CamVideoOrder* orders;
  int orderCount;
  const char* keep;  // characters left as they are by the encoding
  int maxPath;       // > 0: a request this long or longer fails the write before any is sent
};

// The requests the table builds from video for model, in order, with the
// orders they come from (orders whose when does not hold are left out).
struct CamVideoRequest {
  const CamVideoOrder* order;
  QvString path;
};
std::vector<CamVideoRequest> CamVideoRequests(const CamVideoWriteTable& table, const char* model,
                                              const CAMERA_VIDEO_PARAM& video);

// Sends the requests (CamHttpSend, the timing table's receive wait). TRUE
// unless a refusal failed the write (see CamVideoRefusal) or a request was
// too long.
BOOL CamVideoWrite(const CamVideoWriteTable& table, const CamHttpTarget& cam, const char* model,
                   const CAMERA_VIDEO_PARAM& video);
