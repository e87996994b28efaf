// The camera-family kit's timing table: every fixed wait and bound that the
// camera drivers, their receivers and their settings functions use, in one
// place, with the values the cameras need as defaults. Tests install a table
// with shorter values so that silent cameras, back-offs and settle waits run
// in milliseconds; nothing else changes the table.
//
// Thread-safe for readers. CCamTimingOverride is for tests: install it before
// the threads that read the table start and remove it after they stopped.
#pragma once

#include "base/Types.h"

struct CamTimings {
  // Bounds of every camera exchange.
  DWORD connectMs = 5000;       // a connect to a camera
  DWORD recvMs = 5000;          // one receive wait (the socket's receive time-out)
  DWORD longRecvMs = 10000;     // receive wait of the slow codec queries
  DWORD longOrderMs = 10000;    // connect bound of orders that take long
  DWORD detectMs = 6000;        // receive wait of a model-detection probe
  DWORD slowInquiryMs = 12000;  // receive wait of the slowest cameras' system inquiry
  DWORD stopWaitMs = 10000;     // how long a stop waits for a worker to end

  // Receivers.
  DWORD idleCheckMs = 500;           // a failed stream idles, checking for stop
  DWORD pictureGapMs = 1;            // between two pictures of a push stream
  DWORD shortStreamWaitMs = 1000;    // connect bound and receive wait of the push streams that reconnect at once
  DWORD snapshotTickMs = 50;         // snapshot receiver between turns
  DWORD errorPagePauseMs = 200;      // after an answer that is not a picture
  DWORD failurePauseMs = 1000;       // after a failed fetch or connect
  DWORD deliveryPauseMs = 20;        // after each delivery of the paced HTTP streams
  DWORD blockPauseMs = 100;          // after each block of the endless audio answers
  DWORD retryPauseMs = 500;          // self-reconnecting readers between two looks
  DWORD reconnectSpacingMs = 20000;  // least gap between two connects of those readers
  DWORD eventWaitMs = 10000;         // one wait for event text before looking for a stop
  DWORD eventFailPauseMs = 5000;     // event-stream reader after a refused connect
  DWORD lostStreamPauseMs = 3000;    // event-stream reader after its open stream broke

  // Pollers.
  DWORD pollTickMs = 250;      // longest wait between two looks at the clock
  DWORD ioPollMs = 2000;       // input/output poll interval
  DWORD ioBackoffMs = 30000;   // poll interval after a failed or over-long answer
  DWORD ioPollShortMs = 1000;  // input/output poll interval of the cameras polled every second

  // Settings writes and reads.
  DWORD resolutionSettleMs = 3000;    // after a resolution order, before reading again
  DWORD optionsBeforeMs = 10000;      // before an options order
  DWORD optionsAfterMs = 15000;       // after an options order
  DWORD settingsSettleMs = 4000;      // after a settings write of the newer series
  DWORD settingsRecvMs = 8000;        // receive wait of the slow settings orders
  DWORD encoderSettleMs = 5000;       // after an encoder order, before the stream is asked for
  DWORD codecSettleMs = 15000;        // after a codec change of the slowest encoders
  DWORD profileSwitchMs = 10000;      // after a profile reset that must precede another order
  DWORD secondStreamSettleMs = 2000;  // after a second-stream order, before the stream is probed
  DWORD postSettleMs = 1000;          // after a settings document is posted, before the answer goes back
  DWORD putSettleMs = 2000;           // after a channel document is PUT, before the writer returns
  DWORD secondStreamSetupMs = 3000;   // after a dual-stream order, before the second stream's settings
  DWORD encoderApplyMs = 3500;        // after the separate encoder orders, before the call returns
  DWORD codecModeMs = 50000;          // after an order that switches a camera's codec mode
  DWORD codecModeShortMs = 40000;     // the same on the cameras that switch faster
  DWORD secondCodecModeMs = 25000;    // after a codec-mode order that keeps the second stream
  DWORD subStreamOrderMs = 20000;     // after an order to the camera's JPEG sub-stream
  DWORD probeGapMs = 2000;            // between two liveness probes of a camera that restarts its encoder
  DWORD probeSettleMs = 3000;         // after the first probe it answers
  DWORD encoderRestartMs = 25000;     // after an encoder order of the cameras that restart their encoder for it
  DWORD secondStreamResetMs = 30000;  // after those cameras' second stream is set back to the recorder's form
  DWORD orderGapMs = 1000;            // between two settings orders of cameras that take one at a time
  DWORD paramApplyMs = 30000;         // after a parameter-interface settings write, before the writer returns

  // PTZ.
  DWORD ptzStopHoldMs = 400;  // least time between a direction start and its stop
  DWORD ptzPulseMs = 250;     // a PTZ move sent as a start and, this much later, its stop

  // Vendor stream protocols.
  DWORD keepAliveShortMs = 12000;     // keep-alive of the 3000-series control link
  DWORD keepAliveLongMs = 80000;      // keep-alive of the 6000-series tunnel
  DWORD commandKeepAliveMs = 120000;  // keep-alive of a logged-in binary command client
  DWORD iPictureRequestMs = 1000;     // least gap between two key-picture requests
  DWORD loginSettleMs = 500;          // after a stream login, before the stream is asked for
  DWORD datagramWaitMs = 2000;        // one wait for an audio datagram (and between audio requests)
  DWORD sessionWaitMs = 2000;         // one wait for a message of a camera's binary control session

  // PTZ.
  DWORD diagonalStepMs = 1000;  // between the two steps of a diagonal move on cameras without one
};

// The table in force.
const CamTimings& CamTiming();

// Sleeps for ms of real time (a plain sleep; receivers wait on their stop
// request instead).
void CamSleepMs(DWORD ms);

// Installs a table for its lifetime (copied); restores the previous one.
class CCamTimingOverride {
 public:
  explicit CCamTimingOverride(const CamTimings& timings);
  ~CCamTimingOverride();
  CCamTimingOverride(const CCamTimingOverride&) = delete;
  CCamTimingOverride& operator=(const CCamTimingOverride&) = delete;

 private:
  CamTimings m_table;
  const CamTimings* m_prev;
};
