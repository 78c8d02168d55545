#include "tools/quenby/progress.h"

#include <cstdio>

#include "platform/platform.h"
#include "tools/quenby/progress_text.h"
#include "platform/tool.h"

namespace quenby {

ProgressBar::ProgressBar(bool wanted, int64_t total)
    : enabled_(wanted && qb::os::StderrIsTerminal()), total_(total), started_(qb::os::TickCount()) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::Update(int64_t done) {
  if (!enabled_) return;
  const uint32_t now = qb::os::TickCount();
  const bool finished = total_ > 0 && done >= total_;
  if (width_ != 0 && !finished && now - lastDrawn_ < 100) return;
  lastDrawn_ = now;
  std::string line = ProgressText(done, total_, now - started_);
  // Blanks over what a longer previous line left; no terminal escapes, which an old
  // Windows console would print as they are.
  const size_t length = line.size();
  if (length < width_) line.append(width_ - length, ' ');
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  width_ = line.size();
}

void ProgressBar::Clear() {
  if (!enabled_ || width_ == 0) return;
  std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
  std::fflush(stderr);
  width_ = 0;
}

}  // namespace quenby
