/*
 * Looks up one message by id, preferring the loaded translation and falling back to a built-in
 * English row.
 */
#include "Replon/viewer/OutputTexts.h"

#include <iterator>

#include "Replon/viewer/ViewerText.h"
#include "clientkit/res/QvTrans.h"

namespace replon {

// Texts holding %s come back with the placeholder still in them; the caller fills it in.
std::string OutputText(UINT id) {
  // The reasons from kOutTextPrinterNotStarted on begin in lower case because they are put into
  // kOutTextPrintFailedWhy, giving "Printing failed: the printer did not start the document." Ids
  // with equal English texts, such as the two "Warning" rows, stay apart so that each can have its
  // own translation.
  static const TextRow kTexts[] = {
      {kOutTextAviOriginal, "AVI (original format)"},
      {kOutTextAviUnsupported,
       "The format of selected video is not supported by the function of exporting %s file, please select ASF "
       "format to export video."},
      {kOutTextError, "Error"},
      {kOutTextWarning, "Warning"},
      {kOutTextConfirmation, "Confirmation"},
      {kOutTextNoCuePoints, "Use CUE Control to set start time and end time then try again."},
      {kOutTextNoStretch, "Printer does not support StretchDIBits."},
      {kOutTextPrintFailed, "Unknown error occurred when printing"},
      {kOutTextStretchFailed, "StretchDIBits Failed"},
      {kOutTextExportDone, "Export avi file successfully. Do you want to open %s?"},
      {kOutTextWarningCaption, "Warning"},
      {kOutTextCaptureFolder, "Please select directory for saving images"},
      {kOutTextGeneral, "General"},
      {kOutTextOsd, "OSD"},
      {kOutTextAsfAudio,
       "The exported (ASF with audio) files may unable to be played by Windows Media Player. Do you want to "
       "continue?"},
      {kOutTextEmptyName, "File name cannot be empty."},
      {kOutTextPrintFailedWhy, "Printing failed: %s"},
      {kOutTextPrinterNotStarted, "the printer did not start the document."},
      {kOutTextPrinterNotFinished, "the printer did not finish the document."},
      {kOutTextPdfNotWritten, "the PDF file %s cannot be written."},
      {kOutTextNoPrinter, "no printer is set up; choose \"Print to File (PDF)\"."},
      {kOutTextPrinterRefused, "the printer %s did not take the document."},
  };
  std::string s;
  clientkit::QvTrans().LoadString(s, id);
  // An empty string counts as no translation. std::size follows the table, so a new row needs no
  // count changed.
  return !s.empty() ? s : TextOfRow(kTexts, std::size(kTexts), id);
}

}  // namespace replon
