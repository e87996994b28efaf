// "status" and "status_update": the channels' connection, recording and
// rates, from the daemon's queue or its status file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/StoreFileIO_linux.h"
#include "base/fsusage.h"
#include "base/utils_files.h"
#include "base/utils_text.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "core/CamMsg.h"

namespace {

struct ChannelStatus {
  int conn = 0;
  bool recording = false;
  int code = 0;
  float fps = 0;
  float kbps = 0;
};

struct StatusView {
  ChannelStatus ch[MAX_NUM_OF_IPCAM];
  std::string text;
  bool disk = false;
  unsigned diskFree = 0;
  unsigned diskTotal = 0;
  std::string name[MAX_NUM_OF_IPCAM];
  std::string host[MAX_NUM_OF_IPCAM];
};

// How long the status file may go unwritten before it counts as stale.
constexpr long kStaleSeconds = 60;

int Channels() {
  const int n = NUM_OF_IPCAM.load();
  return n < 0 ? 0 : n > MAX_NUM_OF_IPCAM ? MAX_NUM_OF_IPCAM : n;
}

// A volume counts when it lies on another device than the system's own file
// system: a disk that is mounted.
void ReadDiskFigures(StatusView* v) {
  unsigned long long root = 0;
  if (!QvFileDevice(QvSystemFsPath().c_str(), &root)) return;
  for (int i = 0; i < VOLUMES_COUNT; ++i) {
    const std::string volume = QvRootPath(VIDEODATA_PATH[i]);
    unsigned long long device = 0;
    if (!QvFileDevice(volume.c_str(), &device) || device == root) continue;
    v->diskTotal += static_cast<unsigned>(GetFullDiskSpace(volume.c_str()) * 1.024);
    v->diskFree += static_cast<unsigned>(GetFreeDiskSpace(volume.c_str()) * 1.024);
    v->disk = true;
  }
}

void ReadStatusFile(StatusView* v) {
  const std::string path = QvRootPath("/var/zylo/vornstatus");
  struct stat st;
  char text[32];
  if (stat(path.c_str(), &st) != 0) {
    snprintf(text, sizeof(text), "error: %d", errno);
    v->text = text;
    return;
  }
  const time_t now = time(nullptr);
  if (st.st_mtime < now && now - st.st_mtime > kStaleSeconds) {
    snprintf(text, sizeof(text), "wu: %ld", static_cast<long>(now - st.st_mtime));
    v->text = text;
    return;
  }
  v->text = "normal";
  QvStrings* lines = nullptr;
  if (!readFileAsQvStrings(path.c_str(), &lines, 1)) return;
  std::unique_ptr<QvStrings> owned(lines);
  if (static_cast<int>(lines->size()) <= Channels()) return;
  for (int j = 0; j < Channels(); ++j) {
    ChannelStatus& c = v->ch[j];
    sscanf((*lines)[j + 1].c_str(), "%d %d %f %f", &c.conn, &c.code, &c.fps, &c.kbps);
    c.recording = c.code != 0;
  }
}

int RecordingCode(uint8_t status) {
  switch (status & 0x38) {
    case CAMSTATUS_MODE_ALWAYS: return 11;
    case CAMSTATUS_MODE_ALWAYS | CAMSTATUS_ACTIVE: return 12;
    case CAMSTATUS_MODE_SCHEDULE: return 13;
    case CAMSTATUS_MODE_SCHEDULE | CAMSTATUS_ACTIVE: return 14;
    default: return 10;
  }
}

// A daemon that does not answer in time counts as no daemon.
void AskDaemon(StatusView* v) {
  CamStatusReply reply;
  memset(&reply, 0, sizeof(reply));
  if (CgiSendCommand(CAMMSG_TYPE_ALL_CHANNELS, "STATUS")) CgiWaitReply(&reply, sizeof(reply), CgiReplyWaitMs());
  for (int k = 0; k < Channels(); ++k) {
    ChannelStatus& c = v->ch[k];
    c.conn = reply.status[k] & 3;
    c.recording = (reply.status[k] & CAMSTATUS_RECORDING) != 0;
    c.code = RecordingCode(reply.status[k]);
    c.fps = reply.framerate[k];
    c.kbps = reply.bitrate[k];
  }
  v->text = "IPC normal";
}

const char* ConnText(int conn) {
  switch (conn) {
    case 1: return "Connecting";
    case 2: return "Connected";
    default: return "Disconnect";
  }
}

void AnswerXml(const StatusView& v) {
  CgiHeaderLines("application/xml; charset=\"UTF-8\"");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ROOT>\n");
  printf("<Status>%s</Status>\n<TotalChannels>%d</TotalChannels>\n", v.text.c_str(), Channels());
  float total = 0;
  for (int k = 0; k < Channels(); ++k) {
    const ChannelStatus& c = v.ch[k];
    printf("<IPCam>\n<ChannelIndex>%d</ChannelIndex>\n<CameraName>%s</CameraName>\n<HostIP>%s</HostIP>\n", k,
           CgiEscaped(v.name[k], 63, 1024).c_str(), CgiEscaped(v.host[k], 127, 1024).c_str());
    printf("<ConnStatus>%s</ConnStatus>\n<RecordStatus>%d</RecordStatus>\n", ConnText(c.conn), c.code);
    printf("<Framerate>%.1f</Framerate>\n<Bitrate>%.1f</Bitrate>\n</IPCam>\n", c.fps, c.kbps);
    total += c.kbps;
  }
  printf("<IPCam>\n<ChannelIndex>%d</ChannelIndex>\n<CameraName></CameraName>\n<HostIP></HostIP>\n", Channels());
  printf("<ConnStatus></ConnStatus>\n<RecordStatus></RecordStatus>\n<Framerate></Framerate>\n");
  printf("<Bitrate>%.1f</Bitrate>\n</IPCam>\n", total);
  if (v.disk) {
    printf("\n<DiskInfo>\n    <DiskFree>%u</DiskFree>\n    <DiskTotal>%u</DiskTotal>\n</DiskInfo>\n", v.diskFree,
           v.diskTotal);
  }
  printf("</ROOT>\n");
}

void Button(const char* label, int channel, const char* command) {
  printf(
      "<input type=\"button\" class=\"button\" value=\"%s\" onclick=\"javascript:form1.ChannelIndex.value='%d'; "
      "form1.Command.value='%s'; form1.submit();\">",
      label, channel, command);
}

void AnswerHtml(const StatusView& v) {
  CgiHeaderLines("text/html");
  printf("<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n");
  printf("<meta http-equiv=\"refresh\" content=\"10\">\n");
  printf("<link rel=\"stylesheet\" type=\"text/css\" href=\"text.css\">\n");
  printf("<script type=\"text/javascript\" src=\"/yui/build/yahoo-dom-event/yahoo-dom-event.js\"></script>\n");
  printf("<link rel=\"stylesheet\" type=\"text/css\" href=\"/css/common.css\">\n");
  printf("<script type=\"text/javascript\" src=\"/js/common.js\"></script>\n");
  printf("</head>\n<body background=\"/imgs/bg_main5.jpg\">\n");
  printf("<table width=\"763\"><tr><td class=\"title\">Camera Settings</td></tr></table>\n");
  printf("<form name=\"form1\" method=\"POST\" action=\"/cgi-bin/cgi_main\">\n");
  printf("<input type=\"hidden\" name=\"cmd\" value=\"status_update\">\n");
  printf("<input type=\"hidden\" name=\"ChannelIndex\" value=\"0\">\n");
  printf("<input type=\"hidden\" name=\"Command\" value=\"\">\n");
  printf("<table><tr><td class=\"tab\"><a href=\"/ipcam_settings.html\">Camera Settings</a></td>");
  printf("<td class=\"tab\"><a href=\"/ipcam_upnp.html\">Camers Search</a></td>");
  printf("<td class=\"tab_active\">Camera Status</td></tr></table>\n");
  printf("<div class=\"subtitle\">Camera Status</div>\n");
  printf(
      "<table width=\"670\">\n<tr><th>Index</th><th>Camera Name</th><th>Camera Address</th>"
      "<th>Connect Status</th><th>Recording Status</th><th>Framerate</th><th>Bitrate</th></tr>\n");
  bool anyStopped = false;
  for (int k = 0; k < Channels(); ++k) {
    const ChannelStatus& c = v.ch[k];
    // Names and addresses come from the settings pages: shown as text.
    printf("<tr><td>%d</td><td>%s</td><td>%s</td>", k + 1, CgiEscaped(v.name[k], 63, 1024).c_str(),
           CgiEscaped(v.host[k], 127, 1024).c_str());
    if (c.conn == 1 || c.conn == 2) {
      printf("<td><font color=\"#0000DD\">%s</font> ", ConnText(c.conn));
      Button("Disconnect", k, "DISCONN");
    } else {
      printf("<td><font color=\"#DD0000\">Disconnect</font> ");
      Button("Connect", k, "RECONN");
    }
    printf("</td>");
    if (c.recording) {
      printf("<td><font color=\"#0000DD\">Recording</font></td>");
    } else {
      printf("<td><font color=\"#DD0000\">Stopped</font></td>");
      anyStopped = true;
    }
    printf("<td>%.1f</td><td>%.1f</td></tr>\n", c.fps, c.kbps);
  }
  printf("<tr><td colspan=\"7\">");
  if (anyStopped) Button("Start All Record", 255, "STARTREC");
  else Button("Stop All Record", 255, "STOPREC");
  printf("</td></tr>\n</form>\n</table>\n</body>\n</html>\n");
}

// The poll's pause between attempts; test builds may shorten it.
DWORD PollPauseMs() {
#ifdef VIGIL_TEST_HOOKS
  if (const char* text = getenv("VIGIL_TEST_STATUS_POLL_MS")) return static_cast<DWORD>(atoi(text));
#endif
  return 3000;
}

constexpr int kPollAttempts = 5;

// Only the channel commands of the page's buttons go to the daemon.
bool Allowed(const std::string& command, int channel) {
  if (command == "DISCONN" || command == "RECONN") return channel >= 0 && channel < Channels();
  if (command == "STARTREC" || command == "STOPREC")
    return (channel >= 0 && channel < Channels()) || channel == CAMMSG_TYPE_ALL_CHANNELS - 1;
  return false;
}

}  // namespace

int cgi_ipcam_status() {
  const int mode = CgiIntParam("mode", 0);
  const int xml = CgiIntParam("xml", 0);
  StatusView v;
  if (mode == 0) {
    ReadDiskFigures(&v);
    AskDaemon(&v);
  } else {
    ReadStatusFile(&v);
  }
  std::unique_ptr<CIniFile> ini = CgiOpenCameraIni(false);
  if (!ini) return 0;
  for (int k = 0; k < Channels(); ++k) {
    const std::string section = CgiCameraSection(k);
    v.name[k] = ini->GetValue("CameraName", section).substr(0, 63);
    v.host[k] = ini->GetValue("HostIP", section).substr(0, 127);
  }
  if (xml != 0) AnswerXml(v);
  else AnswerHtml(v);
  return 0;
}

int cgi_ipcam_status_update() {
  const int channel = CgiIntParam("ChannelIndex", 0);
  const char* given = getval("Command");
  const std::string command = given ? std::string(given).substr(0, 15) : "";
  if (Allowed(command, channel)) {
    CgiSendCommand(channel + 1, command.c_str());
    if (command == "DISCONN" || command == "RECONN") {
      for (int attempt = 0; attempt < kPollAttempts; ++attempt) {
        CamStatusReply reply;
        if (CgiSendCommand(channel + 1, "STATUS") && CgiWaitReply(&reply, sizeof(reply), CgiReplyWaitMs())) {
          const int state = reply.status[0] & 3;
          if (command == "DISCONN" ? state == 0 : (state == 1 || state == 2)) break;
        }
        if (attempt + 1 < kPollAttempts) SleepMs(PollPauseMs());
      }
    }
  }
  return cgi_ipcam_status();
}
