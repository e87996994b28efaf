// "cpumem" and "port_check": the processor and memory figures the daemon's
// camera monitor samples, and whether a TCP port is free to listen on.
#include <cstdio>
#include <cstdlib>

#include "base/utils_text.h"
#include "core/CamMsg.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"

int cgi_ipcam_cpumem() {
  CamCpuMemReply reply = {};
  // A daemon killed without removing its queue never answers: the wait is
  // bounded by the reply setting, and all figures stay 0.
  if (CgiSendCommand(CAMMSG_TYPE_ALL_CHANNELS, "CPUMEM")) CgiWaitReply(&reply, sizeof(reply), CgiReplyWaitMs());
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n");
  printf("    <CpuUsage>%.2f</CpuUsage>\n", static_cast<double>(reply.cpu));
  printf("    <MemTotal>%lu</MemTotal>\n", static_cast<unsigned long>(reply.memTotal));
  printf("    <MemFree>%lu</MemFree>\n", static_cast<unsigned long>(reply.memFree));
  printf("</Root>\n");
  return 0;
}

int cgi_port_check() {
  const char* port = getval("port");
  const char* answer = "ok";
  if (port == nullptr) {
    answer = "no#1";
  } else if (atoi(port) <= 0) {
    answer = "no#2";
  } else if (!PortCheck(atoi(port))) {
    answer = "no#3";
  }
  CgiHeaderLines("text/plain");
  printf("%s", answer);
  return 0;
}
