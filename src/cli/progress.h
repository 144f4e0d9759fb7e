#pragma once
// The progress line of `quorvane run` and `quorvane sweep` on a terminal: how much
// is done of how much, the rate and the time left, rewritten a few times a second
// once the work has taken a second and erased when it ends.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

namespace qv::cli {

// "quorvane sweep: 120/1000 runs (12 %), 35.2 runs/s, 25 s left"; without a total,
// "quorvane run: 1200000 steps, 1.20 M steps/s". The time left assumes the rate so
// far; none is given before anything is done.
std::string progressText(std::string_view command, int64_t done, std::optional<int64_t> total,
                         double seconds, std::string_view unit);

// "25 s", "3 min 20 s", "2 h 05 min".
std::string durationText(double seconds);

// Messages pass through the line so that they do not run into it. Without a
// terminal, or when no thread can be started for it, there is no line.
class Progress {
 public:
  using Line = std::function<std::string(double seconds)>;
  Progress(std::ostream& err, bool terminal, Line line);
  ~Progress() { stop(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void say(const std::string& message);
  void stop();

 private:
  std::ostream& err_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool shown_ = false;
};

}  // namespace qv::cli
