// "print": the print setup (what and how), the printer dialog, then the
// selected channel's picture or every channel of the view, stamped with the
// OSD and POS text, placed on one page. The printer is reached through
// IPrintDevice: a QPrinter (PDF file or a CUPS printer) in the product,
// anything in tests.
//
// GUI thread only.
#pragma once

#include <QImage>

#include <functional>
#include <memory>
#include <string>

#include "Replon/viewer/ViewerOutput.h"

class QPrintDialog;
class QPrinter;
class QWidget;

namespace replon {

class IPrintDevice {
 public:
  virtual ~IPrintDevice() = default;
  // Pictures can be stretched into a rectangle.
  virtual bool CanStretch() = 0;
  // The printable area in device pixels, and dots per inch.
  virtual int PageWidth() = 0;
  virtual int PageHeight() = 0;
  virtual int DpiX() = 0;
  virtual int DpiY() = 0;
  virtual bool StartDoc(const std::string& name) = 0;
  virtual bool StartPage() = 0;
  // The picture stretched into the rectangle.
  virtual bool Draw(const QRect& target, const QImage& picture) = 0;
  virtual bool EndPage() = 0;
  virtual bool EndDoc() = 0;
  // Why the last step failed, in the words of a box; empty: not known.
  virtual std::string Failure() { return std::string(); }
};

// A QPrinter behind the seam (not owned).
std::unique_ptr<IPrintDevice> PrinterDevice(QPrinter* printer);
// The printer dialog as "print" shows it: Qt's own options (print to a PDF
// file among them) and the page size.
std::unique_ptr<QPrintDialog> MakePrintDialog(QPrinter* printer, QWidget* parent);

struct PrintChoice {
  int content = 0;    // 0 the active channel, 1 every channel of the view
  int pageMode = 0;   // 0 original size, 1 fit to page
  int alignment = 0;  // 0 top, 1 centre, 2 bottom
};

// Where the pictures go on the page.
struct PrintPlacement {
  int width = 0, height = 0;  // all cells together
  int left = 0, top = 0;
  int cellWidth = 0, cellHeight = 0;
};

// page: F x G; scale: the resolution factors; picture: the reference
// channel's size; n: cells a side.
PrintPlacement PlacePrint(int pageWidth, int pageHeight, int scaleX, int scaleY, int pictureWidth, int pictureHeight,
                          int n, const PrintChoice& choice);

// The rows of the view for "all channels": 2, 3, 4 for layouts 3, 4, 5.
int PrintGridSize(int layout);

struct PrintHooks {
  // The print setup dialog; false: cancelled. Default: CPrintSetupDlg.
  std::function<bool(PrintChoice&)> setup;
  // The printer dialog; null: cancelled. Default: QPrintDialog over a
  // QPrinter the hooks keep.
  std::function<std::unique_ptr<IPrintDevice>()> printer;
  int screenDpiX = 0, screenDpiY = 0;  // 0: the primary screen's
};

// Answers false when nothing was printed (cancelled or failed).
bool PrintCommand(const ViewerOutputs& out, const CExportOverlay& overlay, const PrintHooks& hooks = PrintHooks());

}  // namespace replon
