// ETextDataForDraw: the overlay state of point-of-sale text on one camera,
// as the device list keeps it and as the live server's text sessions queue
// it for their viewers. Construction gives the reset values.
#pragma once

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"

struct ETextDataForDraw {
  DWORD dwPosID = 0;
  DWORD dwCameraID = 0;  // 0 in an entry that was reset
  QvString sData;
  CDateTime tTimeReceiveEnd;  // when the last complete transaction arrived
  CDateTime tTimeStartScroll;
  int iDisplayTimeout = 0;  // 0: none
  int iHeaderLineNum = 0;
  int iScrollDelayTime = 1;
  int iTotalLineNum = 0;
  BOOL bNewTransaction = TRUE;
  BOOL bComplete = FALSE;
  BOOL bStartToScroll = FALSE;
  BOOL bUseDefaultRect = TRUE;
  int iTop = 0, iBottom = 0, iLeft = 0, iRight = 0;
  DWORD dwCodepage = 0;
  void Reset() { *this = ETextDataForDraw(); }
};
