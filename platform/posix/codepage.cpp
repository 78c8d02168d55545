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
    case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950: return c >= 0x81 && c <= 0xFE;
    default: return false;
  }
}

bool AnsiToTerminal(const std::string& text, std::string& out) {
  return ConvertVia(TerminalCharset(), CharsetOf(codePage.load()), text, out);
}

bool TerminalToAnsi(const std::string& text, std::string& out) {
  return ConvertVia(CharsetOf(codePage.load()), TerminalCharset(), text, out);
}

namespace posix {

bool AnsiToUtf8(const std::string& text, std::string& out) {
  return ConvertVia("UTF-8", CharsetOf(codePage.load()), text, out);
}

bool Utf8ToAnsi(const std::string& text, std::string& out) {
  return ConvertVia(CharsetOf(codePage.load()), "UTF-8", text, out);
}

std::string FromSystem(const std::string& text) {
  std::string out;
  return Utf8ToAnsi(text, out) ? out : text;
}

std::string LibraryTextForTerminal(const std::string& text, bool ownText) {
  // iconv checks even between a character set and itself, which ConvertVia passes.
  const auto convert = [](const std::string& to, const std::string& from, const std::string& in, std::string& out) {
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
