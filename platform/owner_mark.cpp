/*
 * Turns an owner mark's three numbers into text and back, with the 32-bit hash for its digests.
 */
#include "platform/owner_mark.h"

#include <cstdio>

namespace qb::os::owner {

uint32_t Digest(const void* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 16777619u;
  return hash;
}

std::string FormatMark(const MarkParts& parts) {
  char text[40];
  // The host is padded to four digits because nothing separates it from the pid: 0xab and 1234
  // give "00ab4d2-".
  std::snprintf(text, sizeof text, "%04x%llx-%08x", static_cast<unsigned>(parts.Host & 0xFFFF),
                static_cast<unsigned long long>(parts.Pid), static_cast<unsigned>(parts.Start));
  return text;
}

bool ParseMark(const std::string& mark, MarkParts& parts) {
  unsigned host = 0, start = 0;
  unsigned long long pid = 0;
  char tail = 0;
  // Fourteen is the shortest mark, 4 + 1 + 1 + 8; a filled `tail` makes the count 4, so trailing
  // text fails.
  if (mark.size() < 14 || mark[mark.size() - 9] != '-' ||
      std::sscanf(mark.c_str(), "%4x%llx-%8x%c", &host, &pid, &start, &tail) != 3 || pid == 0)
    return false;
  parts.Host = host;
  parts.Pid = pid;
  parts.Start = start;
  return true;
}

}  // namespace qb::os::owner
