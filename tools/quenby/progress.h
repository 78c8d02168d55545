// A one-line progress bar on standard error, drawn only when standard error is a terminal
// and the user did not ask for quiet; otherwise every call does nothing.
#pragma once
#include <cstdint>
#include <string>

namespace quenby {

class ProgressBar {
 public:
  // `total` in bytes; 0 when unknown.
  ProgressBar(bool wanted, int64_t total);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void SetTotal(int64_t total) { total_ = total; }
  // Redraws at most ten times a second, and always when the work is done.
  void Update(int64_t done);
  // Wipes the line, so that other output can be written; the next Update redraws it.
  void Clear();

 private:
  bool enabled_;
  int64_t total_;
  uint32_t started_;
  uint32_t lastDrawn_ = 0;
  size_t width_ = 0;  // of the line on the screen
};

}  // namespace quenby
