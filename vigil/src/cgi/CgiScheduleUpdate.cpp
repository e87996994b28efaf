// "schedule_update": the schedule page's new "schedule.ini" and schedule
// kind; the daemon reloads them on "RECSCHE". No configuration backup.
#include <cstdio>

#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiScheduleFile.h"
#include "core/CamMsg.h"

int cgi_ipcam_schedule_update() {
  switch (CgiReplaceSchedule()) {
    case CgiScheduleResult::kFailed: return 0;
    case CgiScheduleResult::kNotLoadable: CgiErrorPage(kCgiScheduleNotLoadable); return 0;
    case CgiScheduleResult::kNotReplaced: CgiErrorPage(kCgiScheduleNotReplaced); return 0;
    case CgiScheduleResult::kReplaced: break;
  }
  CgiSendCommand(CAMMSG_TYPE_ALL_CHANNELS, "RECSCHE");
  CgiHeaderLines("text/html");
  printf("<html>\n<head>\n    <meta http-equiv=Content-Type content=\"text/html; charset=ISO-8859-1\">\n</head>\n");
  printf("<body onLoad=\"javescript:document.location.href='/web/nvr/ipcam_schedule-beta.html'\"></html>\n");
  return 0;
}
