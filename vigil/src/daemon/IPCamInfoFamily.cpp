// The daemon's one family table: the registry rows, the camera monitor's
// driver factories and the lookup rows, so that a family is named here and
// nowhere else above the families.
#include "daemon/IPCamInfoFamily.h"

#include <cstring>
#include <iterator>

#include "IPCamNAS/ACTi/ACTiIPCamInfo.h"
#include "IPCamNAS/Arecont/ArecontTftpUtil.h"
#include "IPCamNAS/Hunt/HuntIPCam.h"
#include "IPCamNAS/Hunt/HuntIPCamInfo.h"
#include "IPCamNAS/Orvel/OrvelIPCam.h"
#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"
#include "IPCamNAS/Orvel2/Orvel2IPCam.h"
#include "IPCamNAS/Orvel2/Orvel2IPCamInfo.h"
#include "IPCamNAS/Panasonic/PanasonicIPCamInfo.h"
#include "IPCamNAS/Pixord/PixordIPCamInfo.h"
#include "IPCamNAS/Vivotek/VivoIPCam.h"
#include "IPCamNAS/Vivotek/VivoIPCamInfo.h"
#include "core/IPCamFamilyLookup.h"
#include "daemon/IPCamMonitor.h"

// The shipped families in the order auto-detection asks them.
const IPCamInfoItem sm_ipcam_info_list[] = {
    kVivoInfoRow,
    kOrvelInfoRow,
    kOrvel2InfoRow,
    kHuntInfoRow,
};
const int sm_ipcam_info_count = static_cast<int>(std::size(sm_ipcam_info_list));

namespace {

// A family's factory row: the driver's kit factory (CamDriverFactory).
template <class Driver>
constexpr ManufactorModuleItem FactoryRow(LITE_MANUFACTURER family) {
  return {TRUE,
          family,
          Driver::Create,
          Driver::GetBrandCount,
          Driver::GetBrand,
          Driver::GetModelCount,
          Driver::GetModelName,
          Driver::GetModelBrand,
          nullptr};
}

}  // namespace

// The driver factories of the same families, in the same order.
const ManufactorModuleItem CIPCamMonitor::sm_manufactor_list[] = {
    FactoryRow<CVivoIPCam>(LITE_MANUFACTORER_VIVOTEK),
    FactoryRow<COrvelIPCam>(LITE_MANUFACTORER_ORVEL),
    FactoryRow<COrvel2IPCam>(LITE_MANUFACTORER_ORVEL2),
    FactoryRow<CHuntIPCam>(LITE_MANUFACTORER_HUNT),
};
const int CIPCamMonitor::sm_manufactor_count = static_cast<int>(std::size(CIPCamMonitor::sm_manufactor_list));
static_assert(std::size(sm_ipcam_info_list) == std::size(CIPCamMonitor::sm_manufactor_list),
              "a shipped family has a registry row and a factory row");

// The lookup rows: what the web commands and the camera search ask of a
// family by its id. Besides shipped families they serve dormant ones those
// commands have always served (ACTi's PTZ line, Panasonic's and Pixord's
// model names, Arecont's registers).
namespace {

BOOL VivoNewEncoderModel(const LITE_CONNECT_PARAM* param) {
  const VIVO_SERIES series = VivoGetModelSeries(*param);
  return series == Series_7000_V2 || series == Series_8000;
}

BOOL Orvel2NewEncoderModel(const LITE_CONNECT_PARAM* param) { return Orvel2IsNewSupportModel(param->ModelName); }

// The line's three values only; the preset names stay as stored.
ACTi_PTZ_PARAM_INI ActiLineFlags() {
  ACTi_PTZ_PARAM_INI flags;
  memset(&flags, 0, sizeof(flags));
  flags.PTZTypeInIni = flags.BaudRateInIni = flags.AddressIni = TRUE;
  return flags;
}

ACTi_PTZ_PARAM ActiLine(const CAM_PTZ_LINE& line) {
  ACTi_PTZ_PARAM ptz;
  memset(&ptz, 0, sizeof(ptz));
  ptz.PTZTypeIndex = line.typeIndex;
  ptz.BaudRateIndex = line.baudRateIndex;
  ptz.Address = line.address;
  return ptz;
}

BOOL ActiLoadPtzLine(const LITE_CONNECT_PARAM* param, CAM_PTZ_LINE* line) {
  ACTi_PTZ_PARAM ptz = ActiLine(*line);
  ACTi_PTZ_PARAM_INI flags = ActiLineFlags();
  const BOOL ok = ACTiLoadPTZParamFromIni(param, &ptz, &flags);
  line->typeIndex = ptz.PTZTypeIndex;
  line->baudRateIndex = ptz.BaudRateIndex;
  line->address = ptz.Address;
  return ok;
}

BOOL ActiSavePtzLine(const LITE_CONNECT_PARAM* param, const CAM_PTZ_LINE* line) {
  ACTi_PTZ_PARAM ptz = ActiLine(*line);
  ACTi_PTZ_PARAM_INI flags = ActiLineFlags();
  return ACTiSavePTZParamInIni(param, &ptz, &flags);
}

BOOL PanasonicHasBitRate(const LITE_CONNECT_PARAM* param) { return PanasonicSupportBitRateModel(param) == 1; }
BOOL PanasonicHasH264(const LITE_CONNECT_PARAM* param) { return PanasonicSupportH264Model(param) == 1; }

unsigned ArecontReadRegister(const char* address, DWORD port, DWORD page, DWORD reg) {
  return ArecontTftpUtil::RegisterGet(address, port, page, reg);
}

// Fields: family, autoDetect, isNewEncoderModel, hasBitRate, hasH264,
// ptzCapability, loadPtzLine, savePtzLine, reboot, normalizeModelName,
// readRegister.
const IPCamFamilyExtras kVivoLookup = {LITE_MANUFACTORER_VIVOTEK,
                                       VivoAutoDetectModule,
                                       VivoNewEncoderModel,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
const IPCamFamilyExtras kOrvel2Lookup = {LITE_MANUFACTORER_ORVEL2,
                                         nullptr,
                                         Orvel2NewEncoderModel,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr,
                                         nullptr};
const IPCamFamilyExtras kActiLookup = {
    LITE_MANUFACTORER_ACTi, nullptr,         nullptr,          nullptr, nullptr, ACTiGetPTZCapabilty,
    ActiLoadPtzLine,        ActiSavePtzLine, ACTiRebootCamera, nullptr, nullptr};
const IPCamFamilyExtras kPanasonicLookup = {LITE_MANUFACTORER_PANASONIC,
                                            nullptr,
                                            nullptr,
                                            PanasonicHasBitRate,
                                            PanasonicHasH264,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            PanasonicNormalizeModelName,
                                            nullptr};
const IPCamFamilyExtras kPixordLookup = {
    LITE_MANUFACTORER_PIXORD, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    PixordNormalizeModelName, nullptr};
const IPCamFamilyExtras kArecontLookup = {
    LITE_MANUFACTORER_ARECONT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    ArecontReadRegister};

}  // namespace

const IPCamFamilyExtras* const sm_family_extras_list[] = {
    &kVivoLookup, &kOrvel2Lookup, &kActiLookup, &kPanasonicLookup, &kPixordLookup, &kArecontLookup,
};
const int sm_family_extras_count = sizeof(sm_family_extras_list) / sizeof(sm_family_extras_list[0]);

void InstallShippedFamilies() {
  IPCamInstallFamilies(sm_ipcam_info_list, sm_ipcam_info_count);
  IPCamInstallFamilyExtras(sm_family_extras_list, sm_family_extras_count);
}
