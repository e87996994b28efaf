/*
 * Works out when the next RTCP report is due and, at each timer expiry, whether to send now or
 * wait longer. OnExpire takes its intervals from rtcp_interval and acts on the RTCPInstance
 * through sendReport and schedule. The averaged packet size, which OnReceive also updates, and the
 * other schedule state stay with the caller.
 */
#include "RTSPClient/liveMedia/RTCPSchedule.h"

#include <random>

#include "RTSPClient/liveMedia/RTCP.h"

double drand30() {
  static thread_local std::mt19937 gen{std::random_device{}()};
  return static_cast<double>(gen() & 0x3FFFFFFFu) / static_cast<double>(1u << 30);
}

double rtcp_interval(int members, int senders, double rtcp_bw, int we_sent, double avg_rtcp_size, int initial) {
  // Half the usual minimum at the start, so a new member is heard soon.
  double minTime = initial ? 2.5 : 5.0;
  const double kSenderShare = 0.25;
  int n = members;
  if (senders <= members * kSenderShare) {
    if (we_sent) {
      rtcp_bw *= kSenderShare;
      n = senders;
    } else {
      rtcp_bw *= 1.0 - kSenderShare;
      n -= senders;
    }
  }
  double t = rtcp_bw > 0 ? avg_rtcp_size * n / rtcp_bw : minTime;
  if (t < minTime) t = minTime;
  // Randomise over [0.5, 1.5] and make up for the timer reconsideration,
  // which otherwise sends somewhat less often than intended (e - 3/2).
  t = t * (drand30() + 0.5);
  // With the 5 s minimum the result lies between about 2.05 s and 6.16 s.
  return t / (2.71828 - 1.5);
}

void OnExpire(RTCPInstance* instance, int members, int senders, double rtcp_bw, int we_sent, double* avg_rtcp_size,
              int* initial, double tc, double* tp, int* pmembers, int bRTSPOverHTTPWorkAround) {
  double t = rtcp_interval(members, senders, rtcp_bw, we_sent, *avg_rtcp_size, *initial);
  double tn = *tp + t;
  if (tn <= tc) {
    if (bRTSPOverHTTPWorkAround != 1) instance->sendReport();
    *avg_rtcp_size = instance->sentPacketSize() / 16.0 + (15.0 / 16.0) * (*avg_rtcp_size);
    *tp = tc;
    // initial is still set after the first report, so this interval too has the 2.5 s minimum.
    t = rtcp_interval(members, senders, rtcp_bw, we_sent, *avg_rtcp_size, *initial);
    instance->schedule(tc + t);
    *initial = 0;
  } else {
    // A longer interval, as when members joined, puts the report off until tn.
    instance->schedule(tn);
  }
  *pmembers = members;
}

void OnReceive(double receivedPacketSize, double* avg_rtcp_size) {
  *avg_rtcp_size = receivedPacketSize / 16.0 + (15.0 / 16.0) * (*avg_rtcp_size);
}
