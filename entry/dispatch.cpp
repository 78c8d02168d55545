/*
 * Turns one numbered host call into a library operation and its answer. Dispatch runs the
 * integrity gate first, copies both host texts into strings, lets RunOperation pick the work by
 * code, and writes IoText back only for codes that produce text. Exceptions end here as a warning
 * and -1, so none reaches the host. The gate state and the last stored codec result outlive a
 * call, and the store and fetch modes of the codec depend on the latter.
 */
#include "entry/dispatch.h"

#include <algorithm>
#include <exception>

#include "archive/datafile.h"
#include "archive/pack.h"
#include "archive/archived_text.h"
#include "archive/unpack.h"
#include "base/paths.h"
#include "base/strings.h"
#include "codec/codec.h"
#include "entry/gate.h"
#include "quenby.h"
#include "integrity/crc32.h"
#include "integrity/crclist.h"
#include "services/zmpub.h"

namespace qb {
namespace {

// Code 16 names a section and a key in one text: "SECTION\nKEY", upper-cased and trimmed.
bool SplitSectionKey(const std::string& ioText, std::string& section, std::string& key) {
  const std::string upper = UpperAscii(ioText);
  const size_t lf = upper.find('\n');
  // Only the first line feed splits: "device\n port " gives "DEVICE" and "PORT", while a later
  // line feed inside the key stays part of it.
  if (lf == std::string::npos) return false;
  section = Trim(upper.substr(0, lf));
  key = Trim(upper.substr(lf + 1));
  return !section.empty() && !key.empty();
}

// Counts bytes without the terminating zero, so a host needs a buffer one byte larger than the
// number it reads.
std::string LengthText(const std::string& s) { return std::to_string(s.size()); }

// Each ScrambleText call draws a new key, and the length can change with it. A host that wants the
// length first must therefore store, then fetch that same result, not scramble twice.
std::string ScrambleCall(const std::string& in, const std::string& mode) {
  if (mode == QB_SCRAMBLE_STORE) {
    CodecResult() = ScrambleText(in);
    return LengthText(CodecResult());
  }
  // Fetching leaves the result in place, so it can be repeated until a store in either direction
  // replaces it.
  if (mode == QB_SCRAMBLE_FETCH) return CodecResult();
  if (mode == QB_SCRAMBLE_HEX) return ScrambledToHex(CodecResult());
  return ScrambleText(in);
}

std::string UnscrambleCall(const std::string& in, const std::string& mode) {
  if (mode == QB_UNSCRAMBLE_FETCH) return CodecResult();
  if (mode == QB_UNSCRAMBLE_STORE) {
    CodecResult() = UnscrambleText(in);
    return LengthText(CodecResult());
  }
  if (mode == QB_UNSCRAMBLE_HEX) {
    // With "054447" the numbers are "5 68 71"; key 5 turns 68 and 71 into 65 and 66, so "AB" is
    // stored and "2" answered. A pair that is not hexadecimal raises before the assignment, and
    // the earlier result stays.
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
  // A value that is no number, or is 1 or less, leaves the default thread count; 500 is cut to 64.
  if (TryStrToInt(Trim(PubReadConfig(GetPubObj()->AppName(), "PackThreads", "1", false)), threads) &&
      threads > 1)
    options.Threads = static_cast<unsigned>(std::min(threads, kMostPackThreads));
  return options;
}

// Runs the operation of `code`. Sets `text` and `hasText` for the codes that answer in
// IoText; returns the call's result.
int32_t RunOperation(uint32_t code, const std::string& in, const std::string& io, std::string& text,
                     bool& hasText) {
  switch (code) {
    case QB_PACK_INI_LIST:
      return ZipFileList(in, io, HostPackOptions());
    case QB_UNPACK_FILE:
      return UnpackArchiveFile(in, io);
    case QB_CHECK_CRC:
      return iCheckCrcFile(in, io, false);
    case QB_PACK_LIST:
      return iZipFileS(in, io, HostPackOptions());
    case QB_CHECK_CRC_PATH:
      return iCheckCrcFile(ExtractFilePath(in), ExtractFileName(in), false);
    case QB_UNPACK:
      // The arguments swap places here: IoText goes first and InText second.
      return FunGetFiles(io, in);
    case QB_PACK_FOLDER:
      return ZipDirectory(in, io, HostPackOptions());
    case QB_CHECK_CRC_LOG:
      return iCheckCrcFile(in, io, true);
    case QB_FILE_CRC:
      text = GetFileCrcHex(in);
      hasText = true;
      return 0;
    case QB_STRING_CRC:
      text = GetStrCrcHex(in, 8);
      hasText = true;
      return 0;
    case QB_GET_SETTING:
      FunGetScanErr(in, io, text);
      hasText = true;
      return 0;
    case QB_GET_INI_KEY: {
      std::string section, key;
      // Returns before hasText is set, so the host's IoText stays as it was.
      if (!SplitSectionKey(io, section, key)) return QB_BAD_SECTION_KEY;
      FunGetTxtInfo(in, section, key, text);
      hasText = true;
      return 0;
    }
    case QB_REFRESH_CRC:
      return iRefreshCrcFile(io);
    case QB_READ_TEXT:
      ReadArchivedText(in, io, text);
      hasText = true;
      return 0;
    case QB_REMOVE_DIR:
      return GetPubObj()->ZmFunRemoveDir(in, io, true);
    case QB_INDEX:
      GetArchiveIndex(in, io, text);
      hasText = true;
      return 0;
    case QB_SCRAMBLE:
      text = ScrambleCall(in, io);
      hasText = true;
      return 0;
    case QB_UNSCRAMBLE:
      text = UnscrambleCall(in, io);
      hasText = true;
      return 0;
    case QB_SET_ARCHIVE:
      DataFileName() = io;
      return 0;
    default:
      return QB_FAILED;
  }
}

void ReportFailure(int32_t funCode, const char* message) {
  // Taken first: anything done on the way to the box may change the thread's last error.
  const std::string reason = os::WarningReasonTail();
  // This runs inside Dispatch's handlers, where a second exception would escape to the host.
  try {
    GetPubObj()->ShowWarning("Flag=" + std::to_string(funCode) + "\r\n" + message + reason);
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
    // Setting the archive name skips the gate, so it works even while other calls are refused.
    if (code != QB_SET_ARCHIVE) {
      int32_t refusal = 0;
      if (!RunIntegrityGate(refusal)) return refusal;
    }
    const std::string in = os::ReadHostText(inText, "InText");
    // The copy lets the same host buffer serve as input and, after the operation, as output.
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
