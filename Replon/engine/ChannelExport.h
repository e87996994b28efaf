// CChannelExport: one export of a channel's cue range into video files
// (command 14). Either the channel's pictures are decoded again, go through
// the picture filters and de-warping (and the stamp when asked) and are
// encoded into an AVI or ASF file, or (quick) the recorded frames are
// stored unchanged in an AVI file. A file ends where the picture size
// changes or the size limit is passed; the engine asks for the next file
// until the range is done, and owns the naming, the progress dialog, the
// stamping of the files and the channel's return to the play time.
//
// Engine thread only, an export long: the export reads the channel's
// source and decoder itself while the tick stands (the engine runs it as
// a command). It takes the channel's decoded and packet lists under their
// locks and the engine's audio list under its own, after a channel's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Replon/engine/PictureFilters.h"
#include "Replon/engine/PlayChannel.h"
#include "Replon/engine/PlayerCommands.h"
#include "Replon/engine/PlayerRecords.h"
#include "Replon/engine/PlaySound.h"
#include "Replon/engine/ShellProgressDialog.h"
#include "Replon/engine/VideoEnc.h"
#include "clientkit/platform/WinTypes.h"
#include "clientkit/res/DateTime.h"

namespace replon {

class CChannelExport {
 public:
  // Set once, before the first file.
  struct Settings {
    bool audio = false;
    bool quick = false;  // the recorded frames unchanged
    int32_t cueIn = 0, cueOut = 0;
    uint64_t sizeLimit = kExportSizeLimit;
    std::string codec;  // the ASF profile text
    VideoEncFactory encoders;
    clientkit::HWND notifyWnd = 0, videoWnd = 0;
    clientkit::CDateTime begin;  // of the range, for the stamp's time
    int channel = 0;             // the channel's number, for its de-warper
    bool selected = false;       // the selected channel (for filters of that one only)
    // Draws the stamp on a picture's 24-bit bottom-up pixels; unset: the
    // pictures go unstamped (and may go to the encoder planar).
    std::function<void(BYTE* pixels, int width, int height, const clientkit::CDateTime& time)> stamp;
  };
  // The quick export does not take the channel's stream.
  typedef std::function<void()> Refused;

  // channel, audio, sound and filters outlive the export. The channel is
  // sought to the cue-in point already, and quick, queues its frames as
  // packets.
  CChannelExport(CPlayChannel& channel, FrameList& audio, CPlaySound& sound, Settings settings,
                 CPictureFilters& filters, Refused refused);

  // The next file: 0 the range is done; 1 another file follows from where
  // this one ended (sizeSplit: for the size limit alone, so the range's
  // list entry goes on); kExportFailed (the file is to go) or
  // kExportAborted (nothing written).
  int WriteFile(const std::string& name, CShellProgressDialog& progress, bool first, bool& sizeSplit);
  // The time of the picture written last.
  int32_t LastTime() const { return m_lastTime; }

  // From now on the frames the channel reads go into its packets, until
  // its packet sink is cleared: one a picture (its later slices joined to
  // its first), with the size of the key frame before it; their audio
  // goes through the channel's decoder into the engine's audio list.
  static void QueueOnChannel(CPlayChannel& channel);

 private:
  struct File;
  // What one look at the channel's waiting pictures (decoded) or frames
  // (quick) found, under the list's lock; the writing is done outside it.
  enum class Step {
    kWait,       // nothing to write yet: read on, or end
    kOpen,       // (decoded) the file is to be opened for the first picture's size
    kDropped,    // one dropped (before the resume time, or before the first key frame)
    kWrite,      // one taken to be written
    kRangeDone,  // the range is done
    kSizeLimit,  // the file ends at the size limit; the next goes on from here
    kNewSize,    // the file ends at a new picture size; the next goes on from here
    kFailed,     // (quick) the source failed
  };
  // How far a quick export has come through the recording.
  struct Quick {
    bool keySeen = false;    // the first key frame
    int prevSlices = 0;      // of the frame written last
    bool ended = false;      // nothing more to pull for the range
    bool dataEnded = false;  // the recording itself ended
  };
  int WriteDecoded(const std::string& name, CShellProgressDialog& progress, bool first, bool& sizeSplit);
  Step NextDecoded(File& file, FrameRecord& pic);
  // The file opened for the first picture, the sound's format from the first
  // audio block; false (told to the user) when it does not open.
  bool OpenDecoded(IVideoEnc& enc, File& file, const std::string& name, float fps, bool first,
                   CShellProgressDialog& progress);
  // Filters, stamp and encoder; false when the export cannot go on.
  bool WriteDecodedPicture(IVideoEnc& enc, File& file, FrameRecord& pic, std::vector<BYTE>& pixels,
                           CShellProgressDialog& progress);
  // Pulls and decodes a few frames more; false when the recording or the
  // range ended.
  bool ReadAhead();
  int WriteQuick(const std::string& name, CShellProgressDialog& progress, bool first, bool& sizeSplit);
  Step NextPacket(const File& file, Quick& quick, FrameRecord& frame);
  // The file opened on the first frame; false when the export cannot go on.
  bool WriteQuickFrame(IVideoEnc& enc, File& file, const FrameRecord& frame, const std::string& name, bool first,
                       uint32_t fourcc, CShellProgressDialog& progress);
  // One frame more into the channel's packets: kWait, or kNewSize (a new
  // stream header after the file opened) or kFailed.
  Step PullPackets(const File& file, Quick& quick);
  // "Fail to encode video frame" told to the user.
  void EncodeFailed();
  // The encoder's file opened for pictures of this size, with the sound
  // device's format; false (told to the user) when it does not open.
  bool Open(IVideoEnc& enc, File& file, const std::string& name, int width, int height, float fps, bool first,
            uint32_t fourcc);
  // Where a picture lies on the file's time line (gaps cut out).
  uint32_t TimeLine(File& file, int32_t pictureTime);
  // A picture written (bytes): counted, its audio after it, the progress
  // shown; false when the user cancelled.
  bool Written(IVideoEnc& enc, File& file, int32_t pictureTime, int32_t bytes, CShellProgressDialog& progress);
  // The audio blocks decoded so far, those of the range into the file.
  void WriteAudio(IVideoEnc& enc, File& file, int32_t pictureTime);
  // 1 a frame pulled, 0 the recording ended, -1 the source failed.
  int Pull();
  // One frame read into the channel's packets; keyWidth and keyHeight:
  // of the key frame queued last.
  static void QueuePackets(CPlayChannel& channel, int& keyWidth, int& keyHeight, const BYTE* frame, int length,
                           const std::vector<int32_t>& times);

  CPlayChannel& m_channel;
  FrameList& m_audio;
  CPlaySound& m_sound;
  const Settings m_settings;
  CPictureFilters& m_filters;
  const Refused m_refused;
  int32_t m_resume;  // where the next file begins: the cue-in, then where a file ended
  int32_t m_lastTime = 0;
  WaveFormat m_format;
};

}  // namespace replon
