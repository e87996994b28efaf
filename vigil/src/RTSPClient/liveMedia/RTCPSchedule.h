// The RTCP transmission rules of RFC 3550 appendix A.7: the randomised
// report interval and the timer expiry with reconsideration. Times are in
// seconds.
#pragma once

class RTCPInstance;

// The interval to the next report.
double rtcp_interval(int members, int senders, double rtcp_bw, int we_sent, double avg_rtcp_size, int initial);

// One expiry of the report timer at time tc. With bRTSPOverHTTPWorkAround
// set (1) the report itself is left out; the schedule goes on as usual.
void OnExpire(RTCPInstance* instance, int members, int senders, double rtcp_bw, int we_sent, double* avg_rtcp_size,
              int* initial, double tc, double* tp, int* pmembers, int bRTSPOverHTTPWorkAround);

// An incoming RTCP packet of the given size (IP and UDP headers included).
void OnReceive(double receivedPacketSize, double* avg_rtcp_size);

// A uniform random fraction in [0, 1) with 30 bits.
double drand30();
