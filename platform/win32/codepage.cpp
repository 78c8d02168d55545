// The system's ANSI code page is fixed for the process: the DLL speaks whatever the host's
// Windows speaks, and so does its console.
#include "platform/win32/win_api.h"

namespace qb::os {

uint32_t AnsiCodePage() { return ::GetACP(); }

bool SetAnsiCodePage(uint32_t codePage) { return codePage == ::GetACP(); }

bool AnsiCodePageIsConfigurable() { return false; }

bool IsLeadByte(unsigned char c) { return ::IsDBCSLeadByteEx(CP_ACP, c) != 0; }

// The system's paths come in its own code page, "?" where a character has none.
bool CarriesSystemBytes(const std::string&) { return false; }

bool AnsiToTerminal(const std::string& text, std::string& out) {
  out = text;
  return true;
}

bool TerminalToAnsi(const std::string& text, std::string& out) {
  out = text;
  return true;
}

}  // namespace qb::os
