/*
 * Formats the progress line and redraws it from a background thread while the work runs elsewhere.
 * mutex_ keeps the thread's drawing and say() apart on the stream and guards done_ and shown_. The
 * Line callback runs with that mutex held, so it must not call say() or stop().
 */
#include "cli/progress.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace qv::cli {
namespace {

using Clock = std::chrono::steady_clock;

std::string rate(double perSecond) {
  char text[32];
  if (perSecond >= 1e6)
    std::snprintf(text, sizeof text, "%.2f M ", perSecond / 1e6);
  else if (perSecond >= 100)
    std::snprintf(text, sizeof text, "%.0f ", perSecond);
  else
    std::snprintf(text, sizeof text, "%.1f ", perSecond);
  return text;
}

}  // namespace

std::string durationText(double seconds) {
  // Rounding comes before the choice of unit, so 59.6 gives "1 min 00 s" and not "60 s".
  const long long s = std::llround(std::max(seconds, 0.0));
  char text[48];
  if (s < 60)
    std::snprintf(text, sizeof text, "%lld s", s);
  else if (s < 3600)
    std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s / 60 % 60);
  return text;
}

std::string progressText(std::string_view command, int64_t done, std::optional<int64_t> total,
                         double seconds, std::string_view unit) {
  std::string line = "quorvane ";
  line.append(command).append(": ").append(std::to_string(done));
  if (total && *total > 0) {
    line.append("/").append(std::to_string(*total)).append(" ").append(unit);
    // Integer division rounds down: 999 of 1000 shows 99 %.
    line.append(" (").append(std::to_string(done * 100 / *total)).append(" %)");
  } else {
    line.append(" ").append(unit);
  }
  const double perSecond = seconds > 0 ? double(done) / seconds : 0;
  line.append(", ").append(rate(perSecond)).append(unit).append("/s");
  // With 120 of 1000 done at 35.2 a second, 880 / 35.2 gives 25 s.
  if (total && *total > 0 && done > 0 && done < *total)
    line.append(", ").append(durationText(double(*total - done) / perSecond)).append(" left");
  return line;
}

Progress::Progress(std::ostream& err, bool terminal, Line line) : err_(err) {
  if (!terminal) return;
  try {
    thread_ = std::thread([this, line = std::move(line)] {
      const auto start = Clock::now();
      std::unique_lock lock(mutex_);
      while (!done_) {
        // The wait releases the mutex, which lets say() and stop() in; done_ must therefore be
        // tested again afterwards.
        wake_.wait_for(lock, std::chrono::milliseconds(250));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (done_ || seconds < 1) continue;
        err_ << "\r" << line(seconds) << "\033[K" << std::flush;
        shown_ = true;
      }
    });
  } catch (const std::system_error&) {
    // No thread to spare (a process limit): the work goes on without the line.
  }
}

void Progress::say(const std::string& message) {
  std::lock_guard lock(mutex_);
  // The thread redraws the line at its next turn, so a message should end with its own line break.
  if (shown_) err_ << "\r\033[K";
  err_ << message << std::flush;
}

void Progress::stop() {
  // Without a thread, or on a second call, there is nothing to end.
  if (!thread_.joinable()) return;
  {
    // The lock must be released before join(), since the thread needs it to leave its wait.
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  thread_.join();
  if (shown_) err_ << "\r\033[K" << std::flush;
  shown_ = false;
}

}  // namespace qv::cli
