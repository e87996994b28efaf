// A shortened timing table for the camera-family tests: silent cameras,
// back-offs and settle waits end in milliseconds.
#pragma once

#include "IPCamNAS/CamKit/CamTiming.h"

namespace camkittest {

// Bounds short enough for tests, long enough for a loaded machine.
inline CamTimings ShortTimings() {
  CamTimings t;
  t.connectMs = 2000;
  t.recvMs = 1000;
  t.longRecvMs = 600;
  t.slowInquiryMs = 600;
  t.settingsRecvMs = 600;
  t.longOrderMs = 2000;
  t.stopWaitMs = 5000;
  t.idleCheckMs = 20;
  t.snapshotTickMs = 5;
  t.errorPagePauseMs = 20;
  t.failurePauseMs = 50;
  t.pollTickMs = 5;
  t.resolutionSettleMs = 30;
  t.optionsBeforeMs = 30;
  t.optionsAfterMs = 40;
  t.settingsSettleMs = 20;
  t.keepAliveShortMs = 120;
  t.keepAliveLongMs = 800;
  t.iPictureRequestMs = 100;
  t.deliveryPauseMs = 1;
  t.retryPauseMs = 5;
  t.eventWaitMs = 200;
  t.eventFailPauseMs = 20;
  t.encoderSettleMs = 10;
  t.codecSettleMs = 30;
  t.profileSwitchMs = 20;
  t.secondStreamSettleMs = 10;
  t.putSettleMs = 10;
  t.ioPollShortMs = 50;
  t.lostStreamPauseMs = 20;
  t.secondStreamSetupMs = 10;
  t.encoderApplyMs = 10;
  t.sessionWaitMs = 20;
  t.codecModeMs = 40;
  t.codecModeShortMs = 30;
  t.secondCodecModeMs = 20;
  t.subStreamOrderMs = 10;
  t.probeGapMs = 10;
  t.probeSettleMs = 10;
  t.encoderRestartMs = 10;
  t.secondStreamResetMs = 10;
  t.orderGapMs = 10;
  t.paramApplyMs = 10;
  return t;
}

}  // namespace camkittest
