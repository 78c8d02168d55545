/*
 * Converts the archive's records to and from bytes and turns byte positions into percentages. The
 * Put functions append fields to a string, and FieldReader takes them off again from a moving
 * position. Nothing in the bytes names a field, so each Parse function has to read in exactly the
 * order its Serialize partner writes. A changed field therefore means changing both functions and
 * the record's size constant together.
 */
#include "archive/format.h"

#include <cstring>

#include "base/error.h"
#include "base/strings.h"

namespace qb {

const char kArchiveIdent[] = "ZmIntl";

namespace {

// Little-endian field writers and readers. A record is built as a string of exactly its
// size, so a field written past the end would show up as a wrong length in the tests.
void PutU8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }

// Lowest byte first, whatever the machine's own order: 44 becomes 2C 00 00 00.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutI32(std::string& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }

void PutF64(std::string& out, double v) {
  uint64_t bits = 0;
  // Copies the bit pattern of the double, so that the value survives exactly and can be shifted
  // out like an integer.
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void PutBytes(std::string& out, const void* data, size_t size) {
  out.append(static_cast<const char*>(data), size);
}

// Reads fields one after another from its own copy of the bytes. The read methods don't check the
// position; they rely on the constructor's padding, so the fields read must not add up to more
// than recordSize.
class FieldReader {
 public:
  // Bytes missing at the end of `bytes` read as zeros.
  FieldReader(const std::string& bytes, size_t recordSize) : bytes_(bytes) {
    if (bytes_.size() < recordSize) bytes_.resize(recordSize, '\0');
  }
  // The cast to unsigned matters where char is signed: a byte of 0xFF would otherwise widen to a
  // negative number and fill the higher bits in U32 and F64.
  uint8_t U8() { return static_cast<uint8_t>(bytes_[pos_++]); }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double F64() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(U8()) << (8 * i);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  void Bytes(void* out, size_t size) {
    std::memcpy(out, bytes_.data() + pos_, size);
    pos_ += size;
  }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

}  // namespace

void SetField(char* field, size_t size, const std::string& text) {
  // Clearing the whole field first leaves no old bytes behind a shorter text.
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(size, text.size()));
}

std::string SerializeArchiveHead(const TArchiveHead& head) {
  std::string out;
  out.reserve(kArchiveHeadSize);
  // The fields add up to 8 + 5 * 4 + 2 * 8 = 44 bytes.
  PutBytes(out, head.FIdent, sizeof head.FIdent);
  PutI32(out, head.FFixed1);
  PutI32(out, head.FFixed2);
  PutI32(out, head.FFirstItemPos);
  PutI32(out, head.FItemNum);
  PutI32(out, head.FHeadItemNum);
  PutF64(out, head.FPackTime);
  PutF64(out, head.FPackTime2);
  return out;
}

TArchiveHead ParseArchiveHead(const std::string& bytes) {
  // The other parsers fill up short input with zeros; this one refuses it before the reader could
  // do so.
  if (bytes.size() < kArchiveHeadSize)
    throw QbError("Archive header needs " + std::to_string(kArchiveHeadSize) + " bytes, got " +
                  std::to_string(bytes.size()));
  FieldReader r(bytes, kArchiveHeadSize);
  TArchiveHead head;
  r.Bytes(head.FIdent, sizeof head.FIdent);
  head.FFixed1 = r.I32();
  head.FFixed2 = r.I32();
  head.FFirstItemPos = r.I32();
  head.FItemNum = r.I32();
  head.FHeadItemNum = r.I32();
  head.FPackTime = r.F64();
  head.FPackTime2 = r.F64();
  return head;
}

std::string SerializeItemHead(const TItemHead& head) {
  std::string out;
  out.reserve(kItemHeadSize);
  // Two 4-byte numbers and four single bytes make 12.
  PutI32(out, head.FNextPos);
  PutI32(out, head.FSubSize);
  PutU8(out, head.FVersion);
  PutU8(out, head.FItemType);
  PutU8(out, head.FKeep1);
  PutU8(out, head.FKeep2);
  return out;
}

TItemHead ParseItemHead(const std::string& bytes) {
  // A short read at the end of a file is a header of zeros (type 0), never part of one.
  FieldReader r(bytes.size() < kItemHeadSize ? std::string() : bytes, kItemHeadSize);
  TItemHead head;
  head.FNextPos = r.I32();
  head.FSubSize = r.I32();
  head.FVersion = r.U8();
  head.FItemType = r.U8();
  head.FKeep1 = r.U8();
  head.FKeep2 = r.U8();
  return head;
}

std::string SerializeFileItemInfo(const TFileItemInfo& info) {
  std::string out;
  out.reserve(kFileItemInfoSize);
  // 16 + 256 + 8 + 64 = 344 bytes.
  PutBytes(out, info.Flag, sizeof info.Flag);
  PutBytes(out, info.Srcfilename, sizeof info.Srcfilename);
  PutF64(out, info.FileTime);
  PutBytes(out, info.Reserved, sizeof info.Reserved);
  return out;
}

TFileItemInfo ParseFileItemInfo(const std::string& bytes) {
  FieldReader r(bytes, kFileItemInfoSize);
  TFileItemInfo info;
  r.Bytes(info.Flag, sizeof info.Flag);
  r.Bytes(info.Srcfilename, sizeof info.Srcfilename);
  info.FileTime = r.F64();
  r.Bytes(info.Reserved, sizeof info.Reserved);
  return info;
}

std::string SerializePackInfo(const TPackInfo& info) {
  std::string out;
  out.reserve(kPackInfoSize);
  // 1 + 1 + 8 + 65 + 16 + 256 + 512 = 859 bytes. DateTime starts at offset 2, where a compiler
  // would normally insert padding, so the struct can't simply be copied out whole.
  PutU8(out, info.Reserved0);
  PutU8(out, info.DateType);
  PutF64(out, info.DateTime);
  PutBytes(out, info.Reserved1, sizeof info.Reserved1);
  PutBytes(out, info.Version, sizeof info.Version);
  PutBytes(out, info.ExeTitle, sizeof info.ExeTitle);
  PutBytes(out, info.ExeFile, sizeof info.ExeFile);
  return out;
}

TPackInfo ParsePackInfo(const std::string& bytes) {
  FieldReader r(bytes, kPackInfoSize);
  TPackInfo info;
  info.Reserved0 = r.U8();
  info.DateType = r.U8();
  info.DateTime = r.F64();
  r.Bytes(info.Reserved1, sizeof info.Reserved1);
  r.Bytes(info.Version, sizeof info.Version);
  r.Bytes(info.ExeTitle, sizeof info.ExeTitle);
  r.Bytes(info.ExeFile, sizeof info.ExeFile);
  return info;
}

bool IdentMatches(const TArchiveHead& head) {
  return Trim(FieldText(head.FIdent, sizeof head.FIdent)) == kArchiveIdent;
}

TPbObject::TPbObject(int64_t total, ProgressCallback callback)
    : callback_(std::move(callback)), scale_(total != 0 ? 100.0 / static_cast<double>(total) : 0.0) {
  // A total of zero or less gives no usable scale, and positions are then passed on unscaled. A
  // total of 200 gives 0.5.
  if (!(scale_ > 0)) scale_ = 1;
}

void TPbObject::Progress(int64_t position) const {
  // The cast cuts off the fraction: position 199 of 200 is 99.5 and reports 99, so 100 waits for
  // the end. A position beyond the total reports more than 100.
  if (callback_) callback_(static_cast<int32_t>(static_cast<double>(position) * scale_));
}

}  // namespace qb
