// Writes the seeds of the record_file and record_store targets: record files
// made by the product's own writer (whole, cut off, torn in the tail, without
// I-frames) and day folders of index and record.log lines around them.
//
// Build against the libraries of a build tree and run with the corpus folder:
//   g++ -std=c++17 -fsanitize=address,undefined -Ivigil/src \
//     vigil/fuzz/tools/make_record_seeds.cpp -Wl,--start-group \
//     $(find build/test/vigil/src -name '*.a') -Wl,--end-group -lpthread \
//     -lssl -lcrypto -o /tmp/make_record_seeds
//   VIGIL_ROOT=$(mktemp -d) /tmp/make_record_seeds vigil/fuzz/corpus
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/IPCamConstLite.h"
#include "formats/ZyloHeader.h"
#include "record/RecordFileWriter.h"
#include "record/RecordingHelper.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A record file of the given packet types (payloads of a few bytes), closed
// with its tail when closed is set, abandoned otherwise.
std::string RecordFile(const std::string& scratch, const std::vector<PacketType>& types, bool closed) {
  const std::string path = scratch + "/seed.dat";
  std::remove(path.c_str());
  CRecordFileWriter w;
  if (!w.Create(path.c_str())) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::vector<BYTE> header(64, 0);
  std::memcpy(header.data(), "QVMJ", 4);
  header[4] = 2;
  header[6] = 0x40, header[7] = 0x01;
  header[8] = 0xF0;
  header[10] = 30;
  w.Write(header.data(), header.size());
  w.EndPacket();
  std::vector<IFrameInfo> index;
  DWORD time = 0;
  for (size_t i = 0; i < types.size(); ++i) {
    const bool video = IsVideoPacketType(types[i]);
    const DWORD delta = video && i > 0 ? 40 : 0;
    time += delta;
    if (IsIFramePacketType(types[i])) index.push_back(IFrameInfo{w.Size(), time});
    const std::vector<BYTE> payload(8 + i % 5, static_cast<BYTE>(0x30 + i));
    const ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(types[i]), delta, static_cast<DWORD>(payload.size())};
    w.Write(&h, sizeof h);
    w.Write(payload.data(), payload.size());
    w.EndPacket();
  }
  if (closed) {
    w.Close(kRecordStatusLive, 12, index);
  } else {
    w.Abandon();
  }
  return ReadAll(path);
}

std::string Chunk(const std::string& s) {
  std::string out;
  out += static_cast<char>((s.size() >> 8) & 0xFF);
  out += static_cast<char>(s.size() & 0xFF);
  return out + s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string corpus = argv[1];
  const char* root = std::getenv("VIGIL_ROOT");
  const std::string scratch = root ? root : "/nonexistent";
  const std::vector<PacketType> gop = {kPACKET_TYPE_I, kPACKET_TYPE_P, kPACKET_TYPE_AG711,
                                       kPACKET_TYPE_P, kPACKET_TYPE_I, kPACKET_TYPE_P};
  const std::string whole = RecordFile(scratch, gop, true);
  const std::string abandoned = RecordFile(scratch, gop, false);
  const std::string noIndex = RecordFile(scratch, {kPACKET_TYPE_P, kPACKET_TYPE_AG711}, true);
  const std::string headerOnly = RecordFile(scratch, {}, true);

  const std::string rf = corpus + "/record_file/";
  WriteAll(rf + "whole", whole);
  WriteAll(rf + "cut-off-no-tail", abandoned);
  WriteAll(rf + "tail-torn", whole.substr(0, whole.size() - 30));
  WriteAll(rf + "packet-torn", abandoned.substr(0, abandoned.size() - 5));
  WriteAll(rf + "no-iframes", noIndex);
  WriteAll(rf + "header-only", headerOnly);

  RcdEntry e;
  e.channel = 0;
  e.start = RecordTime{2026, 1, 1, 10, 0, 0, 0};
  e.end = RecordTime{2026, 1, 1, 10, 0, 1, 240};
  e.hour = 10;
  e.fileName = "C00000A20260101100000000.dat";
  const std::string rcd = FormatRcdLine(e).c_str();
  RecordLogEntry start, stop;
  start.time = RecordTime{2026, 1, 1, 10, 0, 0, 0};
  start.channel = 0;
  start.operation = kSCHEDULE_OPERATION_RECORD_ONLY;
  stop = start;
  stop.time.second = 2;
  stop.operation = kSCHEDULE_OPERATION_NONE;
  const std::string log = std::string(FormatRecordLogLine(start).c_str()) + FormatRecordLogLine(stop).c_str();

  const std::string rs = corpus + "/record_store/";
  WriteAll(rs + "consistent-day", Chunk(rcd) + Chunk(log) + whole);
  WriteAll(rs + "torn-last-lines", Chunk(rcd + rcd.substr(0, 20)) + Chunk(log + log.substr(0, 11)) + abandoned);
  WriteAll(rs + "garbage-between-lines", Chunk(rcd + "x,,\n" + rcd) + Chunk("junk" + log + "\n\n" + log) + whole);
  WriteAll(rs + "index-without-file", Chunk(rcd) + Chunk(log) + "");
  return 0;
}
