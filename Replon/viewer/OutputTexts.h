// The texts of the viewer's picture and clip output (snapshot, print,
// export, setting dialog) by string-table id, translated for the loaded
// language; the English text when the table has none.
#pragma once

#include <string>

#include "base/Types.h"

namespace replon {

enum OutputTextId : UINT {
  kOutTextAviOriginal = 7,
  kOutTextAviUnsupported = 8,
  kOutTextError = 203,
  kOutTextWarning = 204,
  kOutTextConfirmation = 205,
  kOutTextNoCuePoints = 219,
  kOutTextNoStretch = 307,
  kOutTextPrintFailed = 308,
  kOutTextStretchFailed = 309,
  kOutTextExportDone = 310,
  kOutTextWarningCaption = 337,
  kOutTextCaptureFolder = 351,
  kOutTextGeneral = 33090,
  kOutTextOsd = 33091,
  kOutTextAsfAudio = 33152,
  kOutTextEmptyName = 33153,
  // Why printing failed: "Printing failed: %s" with one of the reasons.
  kOutTextPrintFailedWhy = 40201,
  kOutTextPrinterNotStarted = 40202,
  kOutTextPrinterNotFinished = 40203,
  kOutTextPdfNotWritten = 40204,
  kOutTextNoPrinter = 40205,
  kOutTextPrinterRefused = 40206,
};

std::string OutputText(UINT id);

}  // namespace replon
