#include "entry/dispatch.h"

#include <algorithm>
#include <exception>

#include "archive/datafile.h"
#include "archive/pack.h"
#include "archive/text.h"
#include "archive/unpack.h"
#include "base/paths.h"
#include "base/strings.h"
#include "codec/codec.h"
#include "entry/gate.h"
#include "integrity/crc32.h"
#include "integrity/crclist.h"
#include "services/zmpub.h"

namespace qb {
namespace {

constexpr uint32_t kSetDataFile = 100;

// Code 16 names a section and a key in one text: "SECTION\nKEY", upper-cased and trimmed.
bool SplitSectionKey(const std::string& ioText, std::string& section, std::string& key) {
  const std::string upper = UpperAscii(ioText);
  const size_t lf = upper.find('\n');
  if (lf == std::string::npos) return false;
  section = Trim(upper.substr(0, lf));
  key = Trim(upper.substr(lf + 1));
  return !section.empty() && !key.empty();
}

std::string LengthText(const std::string& s) { return std::to_string(s.size()); }

std::string ScrambleCall(const std::string& in, const std::string& mode) {
  if (mode == "-1") {
    CodecResult() = ScrambleText(in);
    return LengthText(CodecResult());
  }
  if (mode == "-2") return CodecResult();
  if (mode == "-16") return ScrambledToHex(CodecResult());
  return ScrambleText(in);
}

std::string UnscrambleCall(const std::string& in, const std::string& mode) {
  if (mode == "-1") return CodecResult();
  if (mode == "-2") {
    CodecResult() = UnscrambleText(in);
    return LengthText(CodecResult());
  }
  if (mode == "-16") {
    CodecResult() = UnscrambleText(HexToScrambled(in));
    return LengthText(CodecResult());
  }
  return UnscrambleText(in);
}

// Hosts that expect the library to keep to their calling thread get exactly that by
// default; "PackThreads" above 1 lets packing compress files on that many threads.
PackOptions HostPackOptions() {
  constexpr int32_t kMostPackThreads = 64;
  PackOptions options;
  int32_t threads = 1;
  if (TryStrToInt(Trim(PubReadConfig(GetPubObj()->AppName(), "PackThreads", "1", false)), threads) && threads > 1)
    options.Threads = static_cast<unsigned>(std::min(threads, kMostPackThreads));
  return options;
}

// Runs the operation of `code`. Sets `text` and `hasText` for the codes that answer in
// IoText; returns the call's result.
int32_t RunOperation(uint32_t code, const std::string& in, const std::string& io, std::string& text,
                     bool& hasText) {
  switch (code) {
    case 0: return ZipFileList(in, io, HostPackOptions());
    case 1: return UnpackArchiveFile(in, io);
    case 2: return iCheckCrcFile(in, io, false);
    case 3: return iZipFileS(in, io, HostPackOptions());
    case 4: return iCheckCrcFile(ExtractFilePath(in), ExtractFileName(in), false);
    case 5: return FunGetFiles(io, in);
    case 6: return ZipDirectory(in, io, HostPackOptions());
    case 8: return iCheckCrcFile(in, io, true);
    case 10:
      text = GetFileCrcHex(in);
      hasText = true;
      return 0;
    case 11:
      text = GetStrCrcHex(in, 8);
      hasText = true;
      return 0;
    case 15:
      FunGetScanErr(in, io, text);
      hasText = true;
      return 0;
    case 16: {
      std::string section, key;
      if (!SplitSectionKey(io, section, key)) return -5011;
      FunGetTxtInfo(in, section, key, text);
      hasText = true;
      return 0;
    }
    case 20: return iRefreshCrcFile(io);
    case 21:
      ReadArchivedText(in, io, text);
      hasText = true;
      return 0;
    case 22: return GetPubObj()->ZmFunRemoveDir(in, io, true);
    case 23:
      GetArchiveIndex(in, io, text);
      hasText = true;
      return 0;
    case 30:
      text = ScrambleCall(in, io);
      hasText = true;
      return 0;
    case 31:
      text = UnscrambleCall(in, io);
      hasText = true;
      return 0;
    case kSetDataFile:
      DataFileName() = io;
      return 0;
    default: return -1;
  }
}

void ReportFailure(int32_t funCode, const char* message) {
  // Taken first: anything done on the way to the box may change the thread's last error.
  const std::string systemText = os::LastErrorText();
  try {
    GetPubObj()->ShowWarning("Flag=" + std::to_string(funCode) + "\r\n" + message + "\r\n" + systemText);
  } catch (...) {
  }
}

}  // namespace

int32_t& CrcGateState() {
  static int32_t state = -1;
  return state;
}

std::string& CodecResult() {
  static std::string result;
  return result;
}

int32_t Dispatch(int32_t funCode, const char* inText, char* ioText) {
  const uint32_t code = static_cast<uint32_t>(funCode);
  try {
    if (code != kSetDataFile) {
      int32_t refusal = 0;
      if (!RunIntegrityGate(refusal)) return refusal;
    }
    const std::string in = os::ReadHostText(inText, "InText");
    const std::string io = os::ReadHostText(ioText, "IoText");
    std::string text;
    bool hasText = false;
    const int32_t result = RunOperation(code, in, io, text, hasText);
    // A host that passed no buffer gets no text rather than a crash.
    if (hasText && ioText != nullptr) os::WriteHostText(ioText, text, "IoText");
    return result;
  } catch (const std::exception& e) {
    ReportFailure(funCode, e.what());
  } catch (...) {
    ReportFailure(funCode, "unknown failure");
  }
  return -1;
}

void LibraryAttach() {
  DataFileName();
  CrcGateState();
  CodecResult();
  GetPubObj(nullptr, false)->SetAppName("Quenby");
}

void LibraryDetach() {
  CodecResult().clear();
  DataFileName().clear();
  FreePubObj();
}

}  // namespace qb
