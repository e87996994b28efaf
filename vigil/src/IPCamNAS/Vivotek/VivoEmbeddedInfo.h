// The status that Vivotek cameras carry inside their video streams (input
// and output bits, motion, and a time stamp on the oldest series) and the
// readers of its carriers: JPEG application segments, the status element
// list with its user data, and the RTP header extension layout. The
// driver's frame gate and its RTP extension callback (VivoIPCam.h) decode
// with these.
//
// No state; any thread. Nothing here reads past the bytes it is given.
#pragma once

#include "base/Types.h"

struct VIVO_2000_EMBEDDED_INFO {
  WORD wYear;
  BYTE bMonth;
  BYTE bDay;
  BYTE bHour;
  BYTE bMinute;
  BYTE bSecond;
  WORD wTR;  // temporal reference, 10 bits
  BYTE bChid;
  DWORD dwDIAlert;   // inputs, bit n = input n
  DWORD dwDOStatus;  // outputs
  BYTE bSignalValid;
  BYTE bMotionDetected;
  BYTE bMotionDetectedPercentage;
};

struct VIVO_3000_EMBEDDED_INFO {
  DWORD dwDIAlert;
  DWORD dwDOStatus;
  BOOL bMotionDetected;
};
typedef VIVO_3000_EMBEDDED_INFO VIVO_7000_V2_EMBEDDED_INFO;

union VIVO_EMBEDDED_INFO {
  VIVO_2000_EMBEDDED_INFO info_2000;
  VIVO_3000_EMBEDDED_INFO info_3000;
  VIVO_7000_V2_EMBEDDED_INFO info_7000_V2;
};

// Copies the data of the first segment with marker (0xFFE0 APP0, 0xFFE2
// APP2, ...) of a JPEG picture into out (outSize bytes, cleared first);
// outLength gets the segment's data length. FALSE when the picture does
// not start with FF D8, the segment is missing (the search stops at FF D9
// and skips entropy-coded data with its stuffed FF 00 pairs), runs past the
// picture, or is longer than outSize.
BOOL vivoExtractAppHeaderFromJPEG(const unsigned char* jpeg, int size, unsigned short marker, unsigned char* out,
                                  int outSize, int& outLength);

// Motion from the user data of a status element (three motion windows).
// A length below 4 or above 61: assertion line, motion 0.
void vivoAnalysisUserData(const unsigned char* userData, int length, int& motion);
// The same for the 8000-series video server, whose user data may end in an
// output trailer (12 nn nn b0 b1 b2 b3) whose bits are ORed into outputs.
void vivoAnalysisUserData_8KVS(const unsigned char* userData, int length, int& motion, unsigned long& outputs);

// The input and output bits of a status element's fixed 20 bytes; the
// video server (eightInputs) has inputs 4 to 7 as well.
DWORD vivoStatusInputs(const unsigned char* element, bool eightInputs);
DWORD vivoStatusOutputs(const unsigned char* element);
