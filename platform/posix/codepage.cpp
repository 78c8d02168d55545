// Linux names files in UTF-8; the library speaks one ANSI code page as the DLL does on the
// host's Windows. Names are converted with iconv where they cross into the system; a
// converter is opened for each text that is not plain ASCII (iconv_t is not for sharing
// between threads, and such names are few).
#include <errno.h>
#include <iconv.h>
#include <langinfo.h>

#include <atomic>
#include <cstring>

#include "platform/posix/posix_common.h"

namespace qb::os {
namespace {

constexpr uint32_t kUtf8 = 65001;
std::atomic<uint32_t> codePage{936};

std::string CharsetOf(uint32_t cp) { return cp == kUtf8 ? "UTF-8" : "CP" + std::to_string(cp); }

class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from) : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  ~Iconv() {
    if (IsOpen()) ::iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool IsOpen() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // False for a character with no form in the target, or bytes that are no character.
  bool Convert(const std::string& in, std::string& out) const {
    if (!IsOpen()) return false;
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.assign(in.size() * 2 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t done = 0;
    for (;;) {
      char* dst = &out[done];
      size_t dstLeft = out.size() - done;
      const size_t rc = ::iconv(cd_, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
      done = out.size() - dstLeft;
      if (rc != static_cast<size_t>(-1) && srcLeft == 0) break;
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) return false;
      out.resize(out.size() * 2);
    }
    out.resize(done);
    return true;
  }

 private:
  iconv_t cd_;
};

bool IsAscii(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The terminal's character set; the plain C locale counts as UTF-8, as terminals are today.
std::string TerminalCharset() {
  const char* set = ::nl_langinfo(CODESET);
  if (set == nullptr || *set == '\0' || std::strcmp(set, "ANSI_X3.4-1968") == 0) return "UTF-8";
  return set;
}

// Plain ASCII, and text between one character set and itself (65001 and UTF-8), pass as
// they are.
bool ConvertVia(const std::string& to, const std::string& from, const std::string& text, std::string& out) {
  if (IsAscii(text) || to == from) {
    out = text;
    return true;
  }
  return Iconv(to, from).Convert(text, out);
}

}  // namespace

uint32_t AnsiCodePage() { return codePage.load(); }

bool SetAnsiCodePage(uint32_t cp) {
  if (cp != kUtf8 && (!Iconv("UTF-8", CharsetOf(cp)).IsOpen() || !Iconv(CharsetOf(cp), "UTF-8").IsOpen()))
    return false;
  codePage.store(cp);
  return true;
}

bool AnsiCodePageIsConfigurable() { return true; }

bool IsLeadByte(unsigned char c) {
  switch (codePage.load()) {
    case 932:
      return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950:
      return c >= 0x81 && c <= 0xFE;
    default:
      return false;
  }
}

bool AnsiToTerminal(const std::string& text, std::string& out) {
  return ConvertVia(TerminalCharset(), CharsetOf(codePage.load()), text, out);
}

bool TerminalToAnsi(const std::string& text, std::string& out) {
  return ConvertVia(CharsetOf(codePage.load()), TerminalCharset(), text, out);
}

namespace {

// Two rows of 64 cells in the user-defined area of each double-byte code page, lead bytes
// given, trail bytes A1 to E0: the cell for byte B (0x80 to 0xFF) is row (B - 0x80) / 64,
// trail 0xA1 + (B - 0x80) % 64. No trail byte is ASCII, so a carried byte is never "\".
struct EscapeRows {
  uint32_t CodePage;
  unsigned char Lead[2];
};
constexpr EscapeRows kEscapeRows[] = {
    {936, {0xFD, 0xFE}}, {932, {0xF0, 0xF1}}, {949, {0xC9, 0xFE}}, {950, {0xFA, 0xFB}}};
constexpr unsigned char kFirstTrail = 0xA1;

const EscapeRows* EscapesOf(uint32_t cp) {
  for (const EscapeRows& rows : kEscapeRows)
    if (rows.CodePage == cp) return &rows;
  return nullptr;
}

// The byte the two-byte character (lead, trail) carries, or -1 when it carries none.
int CarriedByte(const EscapeRows& rows, unsigned char lead, unsigned char trail) {
  if (trail < kFirstTrail || trail >= kFirstTrail + 64) return -1;
  for (int row = 0; row < 2; ++row)
    if (lead == rows.Lead[row]) return 0x80 + row * 64 + (trail - kFirstTrail);
  return -1;
}

void AppendCarried(const EscapeRows& rows, unsigned char byte, std::string& out) {
  const int i = byte - 0x80;
  out += static_cast<char>(rows.Lead[i / 64]);
  out += static_cast<char>(kFirstTrail + i % 64);
}

// The length of the character of the code page at text[i]: 2 for a lead byte with a byte
// after it.
size_t CharLength(const std::string& text, size_t i) {
  return IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

bool HoldsCarried(const EscapeRows& rows, const std::string& text) {
  for (size_t i = 0; i < text.size(); i += CharLength(text, i))
    if (CharLength(text, i) == 2 &&
        CarriedByte(rows, static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1])) >= 0)
      return true;
  return false;
}

// The code point `code` as UTF-8 bytes.
void AppendUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

bool CarriesSystemBytes(const std::string& text) {
  const EscapeRows* rows = EscapesOf(codePage.load());
  return rows != nullptr && HoldsCarried(*rows, text);
}

namespace posix {

bool AnsiToUtf8(const std::string& text, std::string& out) {
  return ConvertVia("UTF-8", CharsetOf(codePage.load()), text, out);
}

bool Utf8ToAnsi(const std::string& text, std::string& out) {
  return ConvertVia(CharsetOf(codePage.load()), "UTF-8", text, out);
}

std::string FromSystem(const std::string& text) {
  const EscapeRows* rows = EscapesOf(codePage.load());
  std::string out;
  if (Utf8ToAnsi(text, out) && (rows == nullptr || !HoldsCarried(*rows, out))) return out;
  if (rows == nullptr) return text;
  // Character by character: a real character of the user-defined rows is carried too, so
  // every carried byte reads back as itself.
  out.clear();
  const Iconv toAnsi(CharsetOf(codePage.load()), "UTF-8");
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::string converted;
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8Length(bytes + i, text.size() - i);
    if (n == 1) {
      out += text[i++];
      continue;
    }
    const std::string character = text.substr(i, n == 0 ? 1 : n);
    if (n > 1 && toAnsi.Convert(character, converted) && !HoldsCarried(*rows, converted)) {
      out += converted;
    } else {
      for (const char c : character) AppendCarried(*rows, static_cast<unsigned char>(c), out);
    }
    i += character.size();
  }
  return out;
}

bool ToSystem(const std::string& text, std::string& out) {
  const EscapeRows* rows = EscapesOf(codePage.load());
  if (rows == nullptr || !HoldsCarried(*rows, text)) return AnsiToUtf8(text, out);
  out.clear();
  std::string run, converted;
  for (size_t i = 0; i < text.size();) {
    const size_t n = CharLength(text, i);
    const int carried = n == 2 ? CarriedByte(*rows, static_cast<unsigned char>(text[i]),
                                             static_cast<unsigned char>(text[i + 1]))
                               : -1;
    if (carried >= 0) {
      if (!AnsiToUtf8(run, converted)) return false;
      out += converted;
      out += static_cast<char>(carried);
      run.clear();
    } else {
      run.append(text, i, n);
    }
    i += n;
  }
  if (!AnsiToUtf8(run, converted)) return false;
  out += converted;
  return true;
}

std::string Utf16LeToAnsi(const std::string& bytes) {
  std::string out;
  if (Iconv(CharsetOf(codePage.load()), "UTF-16LE").Convert(bytes, out)) return out;
  out.clear();
  const Iconv toAnsi(CharsetOf(codePage.load()), "UTF-8");
  std::string utf8, converted;
  const auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]) |
                                 static_cast<unsigned char>(bytes[i + 1]) << 8);
  };
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t code = unit(i);
    if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    }
    utf8.clear();
    if (code < 0xD800 || code > 0xDFFF) AppendUtf8(code, utf8);
    out += !utf8.empty() && toAnsi.Convert(utf8, converted) ? converted : "?";
  }
  return out;
}

std::string AnsiToUtf16Le(const std::string& text) {
  std::string out;
  if (Iconv("UTF-16LE", CharsetOf(codePage.load())).Convert(text, out)) return out;
  out.clear();
  const Iconv toWide("UTF-16LE", CharsetOf(codePage.load()));
  std::string converted;
  for (size_t i = 0; i < text.size();) {
    const size_t n = CharLength(text, i);
    out += toWide.Convert(text.substr(i, n), converted) ? converted : std::string("?\0", 2);
    i += n;
  }
  return out;
}

std::string LibraryTextForTerminal(const std::string& text, bool ownText) {
  // iconv checks even between a character set and itself, which ConvertVia passes.
  const auto convert = [](const std::string& to, const std::string& from, const std::string& in,
                          std::string& out) {
    if (IsAscii(in)) return out = in, true;
    return Iconv(to, from).Convert(in, out);
  };
  const std::string terminal = TerminalCharset();
  const std::string own = "CP936";
  const std::string charsets[] = {ownText ? own : CharsetOf(codePage.load()), own};
  std::string out;
  if (convert(terminal, charsets[0], text, out)) return out;
  // Character by character: the shortest run of bytes that is a character of the code page,
  // else of GBK (the library's own messages), else the byte escaped.
  out.clear();
  for (size_t i = 0; i < text.size();) {
    std::string character;
    size_t length = 0;
    for (const std::string& from : charsets)
      for (size_t n = 1; n <= 4 && i + n <= text.size() && length == 0; ++n)
        if (convert(terminal, from, text.substr(i, n), character)) length = n;
    if (length != 0) {
      out += character;
      i += length;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      const unsigned char byte = static_cast<unsigned char>(text[i++]);
      out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    }
  }
  return out;
}

}  // namespace posix
}  // namespace qb::os
