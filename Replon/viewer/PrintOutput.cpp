/*
 * Prints one picture or a square grid of channel pictures on a single page. PrintCommand drives it
 * all: it gets the choices and a device, starts the document, lets PlacePrint work out the cells
 * in device pixels, draws each open channel's frame into its cell and closes the document. The
 * device calls depend on their order, since CQtPrintDevice paints with one QPainter that is active
 * from StartDoc to EndDoc. A cancelled dialog returns false silently, while a failed start or
 * finish also shows a box.
 */
#include "Replon/viewer/PrintOutput.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Replon/app/ViewerSettings.h"
#include "Replon/engine/H264Player.h"
#include "Replon/viewer/OutputTexts.h"
#include "Replon/viewer/PrintSetupDlg.h"
#include "clientkit/platform/UiServices.h"

namespace replon {

namespace ck = clientkit;

namespace {

class CQtPrintDevice : public IPrintDevice {
 public:
  CQtPrintDevice(QPrinter* printer, std::unique_ptr<QPrinter> owned) : m_printer(printer), m_owned(std::move(owned)) {}
  bool CanStretch() override { return true; }
  int PageWidth() override { return m_printer->width(); }
  int PageHeight() override { return m_printer->height(); }
  int DpiX() override { return m_printer->logicalDpiX(); }
  int DpiY() override { return m_printer->logicalDpiY(); }
  bool StartDoc(const std::string& name) override {
    // The name is set before begin, because begin is what opens the document.
    m_printer->setDocName(QString::fromStdString(name));
    return m_painter.begin(m_printer);
  }
  // QPrinter opens the first page with the document.
  bool StartPage() override { return m_painter.isActive(); }
  bool Draw(const QRect& target, const QImage& picture) override {
    if (!m_painter.isActive() || picture.isNull()) return false;
    m_painter.drawImage(target, picture);
    return true;
  }
  // Nothing is ejected here; the single page is finished by end() in EndDoc.
  bool EndPage() override { return m_painter.isActive(); }
  bool EndDoc() override { return m_painter.end(); }
  // The PDF and refused-printer texts serve as printf formats, so each must take exactly one
  // string: the file name or the printer name. The result is cut at the buffer's size.
  std::string Failure() override {
    char text[1200];
    if (m_printer->outputFormat() == QPrinter::PdfFormat) {
      snprintf(text, sizeof text, OutputText(kOutTextPdfNotWritten).c_str(),
               m_printer->outputFileName().toStdString().c_str());
      return text;
    }
    if (m_printer->printerName().isEmpty()) return OutputText(kOutTextNoPrinter);
    snprintf(text, sizeof text, OutputText(kOutTextPrinterRefused).c_str(),
             m_printer->printerName().toStdString().c_str());
    return text;
  }

 private:
  QPrinter* m_printer;
  // Empty when the caller owns the printer. Declared before the painter, so the painter is
  // destroyed first and can still end on a live printer.
  std::unique_ptr<QPrinter> m_owned;
  QPainter m_painter;
};

std::unique_ptr<IPrintDevice> AskPrinter(QWidget* parent) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  std::unique_ptr<QPrintDialog> dialog = MakePrintDialog(printer.get(), parent);
  if (dialog->exec() != QDialog::Accepted) return nullptr;
  // The device gets both: the plain pointer it draws through and the ownership that keeps the
  // printer alive after this function.
  QPrinter* p = printer.get();
  return std::make_unique<CQtPrintDevice>(p, std::move(printer));
}

// Turns the picture upside down in place; a second call restores it. Rows are 3 bytes a pixel
// without padding. With height 5, rows 0 and 4 and rows 1 and 3 change places and row 2 stays.
void FlipRows(std::vector<BYTE>& pixels, int width, int height) {
  const size_t stride = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height / 2; ++y) {
    std::swap_ranges(pixels.begin() + static_cast<ptrdiff_t>(y * stride),
                     pixels.begin() + static_cast<ptrdiff_t>((y + 1) * stride),
                     pixels.begin() + static_cast<ptrdiff_t>((height - 1 - y) * stride));
  }
}

void Error(const ViewerOutputs& out, const std::string& text) {
  ck::Ui().MessageBox(out.owner, text, OutputText(kOutTextError), ck::MB_OK | ck::MB_ICONERROR);
}

void Error(const ViewerOutputs& out, UINT id) { Error(out, OutputText(id)); }

// "Printing failed: " and what the device says, or the step's own words.
void PrintFailed(const ViewerOutputs& out, IPrintDevice& device, UINT step) {
  std::string why = device.Failure();
  if (why.empty()) why = OutputText(step);
  char text[1400];
  snprintf(text, sizeof text, OutputText(kOutTextPrintFailedWhy).c_str(), why.c_str());
  Error(out, std::string(text));
}

}  // namespace

std::unique_ptr<QPrintDialog> MakePrintDialog(QPrinter* printer, QWidget* parent) {
  auto dialog = std::make_unique<QPrintDialog>(printer, parent);
  // One option more: setting the options would drop Qt's defaults, the
  // file output among them, and with no printer set up nothing is left.
  dialog->setOption(QAbstractPrintDialog::PrintShowPageSize, true);
  return dialog;
}

std::unique_ptr<IPrintDevice> PrinterDevice(QPrinter* printer) {
  // No ownership is passed, so the caller's printer has to outlive the device.
  return std::make_unique<CQtPrintDevice>(printer, nullptr);
}

int PrintGridSize(int layout) {
  switch (layout) {
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    // Never 0, because PlacePrint divides by the result.
    default: return 1;
  }
}

PrintPlacement PlacePrint(int F, int G, int sx, int sy, int pictureWidth, int pictureHeight, int n,
                          const PrintChoice& choice) {
  PrintPlacement p;
  // E and D are the width and height of the whole grid in device pixels. A 704 x 576 picture with
  // factors 6 and n = 1 gives 4224 x 3456.
  int E = pictureWidth * sx * n, D = pictureHeight * sy * n;
  // An empty picture skips the scaling, which would divide by zero, and gets empty cells.
  if (E > 0 && D > 0) {
    if (choice.pageMode == 1) {
      // G/D < F/E, compared exactly: whole-number quotients that tie chose
      // the width and overflowed the height.
      if (static_cast<int64_t>(G) * E < static_cast<int64_t>(F) * D) {
        E = static_cast<int>(static_cast<int64_t>(E) * G / D);
        D = G;
      } else {
        // The width is the tighter side. On a 4800 x 6600 page, 4224 x 3456 becomes 4800 x 3927.
        D = static_cast<int>(static_cast<int64_t>(D) * F / E);
        E = F;
      }
    } else if (E > F || D > G) {
      // Original size shrinks only when it exceeds the page, by one factor for both sides to keep
      // the proportions. 9600 x 4800 on a 4800 x 6600 page has k = 0.5 and becomes 4800 x 2400.
      const double k = std::min(static_cast<double>(F) / E, static_cast<double>(G) / D);
      E = static_cast<int>(E * k);
      D = static_cast<int>(D * k);
    }
  }
  p.width = E;
  p.height = D;
  // Whole-number division can leave up to n - 1 pixels unused at the right and bottom: 100 across
  // 3 cells gives 33 each.
  p.cellWidth = E / n;
  p.cellHeight = D / n;
  // Alignment moves the grid vertically only; across the page it is centred. With G = 6600 and D =
  // 3456, top is 0, centre 1572 and bottom 3144.
  p.left = (F - E) / 2;
  p.top = choice.alignment == 1 ? (G - D) / 2 : choice.alignment == 2 ? G - D : 0;
  return p;
}

bool PrintCommand(const ViewerOutputs& out, const CExportOverlay& overlay, const PrintHooks& hooks) {
  if (!out.engine) return false;
  CH264Player& engine = *out.engine;
  PrintChoice choice;
  if (hooks.setup) {
    if (!hooks.setup(choice)) return false;
  } else {
    CPrintSetupDlg dlg(out.parent);
    if (dlg.exec() != QDialog::Accepted) return false;
    choice.content = dlg.m_nPrintContent;
    choice.pageMode = dlg.m_nPageMode;
    choice.alignment = dlg.m_nAlignment;
  }
  std::unique_ptr<IPrintDevice> device = hooks.printer ? hooks.printer() : AskPrinter(out.parent);
  if (!device) return false;
  if (!device->CanStretch()) {
    Error(out, kOutTextNoStretch);
    return false;
  }
  // StartPage runs only once StartDoc has succeeded.
  if (!device->StartDoc("Bitmap Printing") || !device->StartPage()) {
    PrintFailed(out, *device, kOutTextPrinterNotStarted);
    return false;
  }
  int screenX = hooks.screenDpiX, screenY = hooks.screenDpiY;
  // If either value is missing, both come from the primary screen, or are 96 without one.
  if (screenX <= 0 || screenY <= 0) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    screenX = screen ? static_cast<int>(screen->logicalDotsPerInchX()) : 96;
    screenY = screen ? static_cast<int>(screen->logicalDotsPerInchY()) : 96;
  }
  const int F = device->PageWidth(), G = device->PageHeight();
  const int px = std::max(1, device->DpiX()), py = std::max(1, device->DpiY());
  // Whole-number ratio of the two resolutions, at least 1: 1200 and 96 give 12, the fraction
  // dropped. The inner max keeps the divisor from being 0.
  const int sx = std::max(px, screenX) / std::max(1, std::min(px, screenX));
  const int sy = std::max(py, screenY) / std::max(1, std::min(py, screenY));
  const bool all = choice.content == 1;
  const int n = all ? PrintGridSize(engine.GetLayout()) : 1;
  const int selected = engine.GetSelectedChannel();
  // Channels fill the grid row by row from 0: with n = 3, row 1 and column 2 is channel 5.
  auto channelAt = [&](int r, int c) { return all ? r * n + c : selected; };

  // The reference channel's size; when it is closed, the first open one's
  // among those printed.
  int reference = all ? 0 : selected;
  if (!engine.IsChannelOpen(reference)) {
    for (int k = 0; k < n * n; ++k) {
      if (engine.IsChannelOpen(channelAt(k / n, k % n))) {
        reference = channelAt(k / n, k % n);
        break;
      }
    }
  }
  int width = 0, height = 0;
  if (engine.IsChannelOpen(reference)) {
    width = engine.GetVideoWidth(reference);
    height = engine.GetVideoHeight(reference);
  }
  const PrintPlacement place = PlacePrint(F, G, sx, sy, width, height, n, choice);

  const ViewerSettings* s = out.settings;
  const BOOL osd = s ? s->osd.enabled : 0, pos = s ? s->pos.enabled : 0;
  // Worked out once before the loop, so all pictures carry the same time. A play time of 125250
  // splits into 125 and 250.
  const ck::CDateTime when =
      engine.GetBeginDateTime() + ck::CDateTimeSpan(0, 0, 0, engine.GetPlayTime() / 1000, engine.GetPlayTime() % 1000);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const int ch = channelAt(r, c);
      std::vector<BYTE> pixels;
      int w = 0, h = 0;
      // A closed channel or one without a frame leaves its cell blank; the others keep their
      // places.
      if (!engine.IsChannelOpen(ch) || !engine.GetFrameBitmap(ch, pixels, w, h)) continue;
      if (osd || pos) {
        const ChannelSlot* slot = engine.GetChannelSlot(ch);
        // Stamp is handed the rows bottom first. The second flip puts the top row first again, as
        // QImage expects.
        FlipRows(pixels, w, h);
        overlay.Stamp(slot ? slot->Camera() : 0, pixels.data(), w, h, when, osd, pos);
        FlipRows(pixels, w, h);
      }
      // QImage borrows the pixels without copying, so the vector must live until Draw returns. The
      // stride is given because QImage would otherwise assume rows aligned to 4 bytes.
      const QImage picture(pixels.data(), w, h, w * 3, QImage::Format_BGR888);
      // Cells have the reference channel's proportions, so a picture of another shape is stretched
      // to fit.
      const QRect cell(place.left + c * place.cellWidth, place.top + r * place.cellHeight, place.cellWidth,
                       place.cellHeight);
      if (!device->Draw(cell, picture)) Error(out, kOutTextStretchFailed);
    }
  }
  // The result is kept rather than tested at once, so that EndDoc runs even if EndPage failed.
  const bool pageEnded = device->EndPage();
  if (!device->EndDoc() || !pageEnded) {
    PrintFailed(out, *device, kOutTextPrinterNotFinished);
    return false;
  }
  return true;
}

}  // namespace replon
