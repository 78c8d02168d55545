// The text of the progress bar, kept apart from the drawing so it can be checked alone.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace quenby {

// "12 B", "3.4 KiB", "5.6 MiB", "7.8 GiB".
inline std::string SizeText(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

// "[#####.....]  1.2 MiB of 4.0 MiB  30%  2.5 MiB/s": bytes done of `total`, the rate over
// `elapsedMs`. Without a total (0) the bar and the percentage are left out.
inline std::string ProgressText(int64_t done, int64_t total, uint32_t elapsedMs) {
  std::string text;
  if (total > 0) {
    const int64_t clamped = done < 0 ? 0 : (done > total ? total : done);
    const int percent = static_cast<int>(clamped * 100 / total);
    const int filled = percent / 5;
    text = "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(20 - filled), '.') + "]  " + SizeText(clamped) + " of " +
           SizeText(total) + "  " + std::to_string(percent) + "%";
  } else {
    text = SizeText(done);
  }
  if (elapsedMs > 0) text += "  " + SizeText(done * 1000 / elapsedMs) + "/s";
  return text;
}

}  // namespace quenby
