// The registry's lookup of a family by its id: the questions that only some
// families answer (a PTZ line, an encoder generation, a model-name form, a
// register read), so that the web commands and the camera search ask them
// without naming or linking a family. Each family that answers one gives
// its row; the daemon layer installs the shipped rows at the start of every
// role (daemon/IPCamInfoFamily.h). A function the row leaves null, or a
// family without a row, is not answered: callers take that as the family's
// "no".
//
// Threads: install before any thread looks a family up; lookups keep no
// state.
#pragma once

#include "base/Types.h"
#include "core/IPCamConstLite.h"

// The serial line of a camera's PTZ head, as the family stores it.
struct CAM_PTZ_LINE {
  int typeIndex;      // the family's PTZ protocol number
  int baudRateIndex;  // position in the family's baud-rate list
  BYTE address;       // the head's address on the line
};

struct IPCamFamilyExtras {
  LITE_MANUFACTURER manufactor;
  // Recognises the camera as this family: ModelName, Brand and Manufacturer
  // filled (TRUE); socketFailed set when the camera did not answer.
  BOOL (*autoDetect)(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
  // The record's model has the family's newer encoder settings.
  BOOL (*isNewEncoderModel)(const LITE_CONNECT_PARAM* param);
  // The model takes a bit rate; the model streams H.264.
  BOOL (*hasBitRate)(const LITE_CONNECT_PARAM* param);
  BOOL (*hasH264)(const LITE_CONNECT_PARAM* param);
  // The model's PTZ capability bits (0: no PTZ head).
  DWORD (*ptzCapability)(const LITE_CONNECT_PARAM* param);
  // The stored PTZ line of the camera's channel; what is not stored stays
  // as it was in *line (FALSE).
  BOOL (*loadPtzLine)(const LITE_CONNECT_PARAM* param, CAM_PTZ_LINE* line);
  BOOL (*savePtzLine)(const LITE_CONNECT_PARAM* param, const CAM_PTZ_LINE* line);
  // Has the camera store its settings and restart.
  BOOL (*reboot)(const LITE_CONNECT_PARAM* param);
  // Makes a model name the camera reports into the family's table form, in
  // place (at most LITE_MODEL_NAME_SIZE bytes).
  void (*normalizeModelName)(char* modelName);
  // One register of the camera at address (port, page, register); 0 when it
  // does not answer.
  unsigned (*readRegister)(const char* address, DWORD port, DWORD page, DWORD reg);
};

// Makes the lookup answer from rows (count pointers); a null list leaves it
// without families. Not thread-safe: call before any thread looks up.
void IPCamInstallFamilyExtras(const IPCamFamilyExtras* const* rows, int count);

// The row of the family, or null when no installed row has that id.
const IPCamFamilyExtras* IPCamFindFamily(LITE_MANUFACTURER family);
