#include "toolkit/desktop.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "toolkit/controls.h"

namespace qv::tk {
namespace {

std::string withoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// As the system names it: the bytes of the link, never through a text encoding.
std::string defaultProgramFolder() {
  std::error_code ec;
  return withoutTrailingSeparators(
      std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string());
}

}  // namespace

Desktop::Desktop() : programFolder_(defaultProgramFolder()) {}

Desktop::~Desktop() {
  for (Control* c : controls_) c->desktop_ = nullptr;
}

int Desktop::MsgBox(const std::string& text, int kind) {
  writeOutput();
  flush();
  if (messageBox_) return messageBox_(text, kind);
  if (screen_) return screen_->messageBox(text, kind);
  return kAnswerOk;
}

void Desktop::setMessageBoxHandler(MessageBoxHandler h) { messageBox_ = std::move(h); }

void Desktop::pollEvents() {
  if (terminated_) return;
  if (!deferring()) {
    if (screen_) screen_->processEvents();
    return;
  }
  const auto now = Clock::now();
  adaptClockStride(now - lastClockRead_);
  lastClockRead_ = now;
  if (now >= outputDueAt_) outputDue_ = true;
  if (now - lastPoll_ < pollInterval_) return;
  lastPoll_ = now;
  syncIfFrameDue(now);
  if (screen_) screen_->processEvents();
}

// Aims at one clock read every 1/16 to 1/4 of the poll interval.
void Desktop::adaptClockStride(Clock::duration sinceLastRead) {
  if (sinceLastRead < pollInterval_ / 16)
    callsPerClockRead_ = std::min(2 * callsPerClockRead_, kMaxCallsPerClockRead);
  else if (sinceLastRead > pollInterval_ / 4)
    callsPerClockRead_ = std::max(callsPerClockRead_ / 2, 1);
  callsUntilClockRead_ = callsPerClockRead_;
}

void Desktop::repaintNow() {
  flush();
  if (screen_) screen_->repaint();
}

void Desktop::flush() {
  while (!dirty_.empty()) {
    std::vector<Control*> pending;
    pending.swap(dirty_);
    for (Control* c : pending)
      if (c->dirty_) c->syncWidget();
  }
}

void Desktop::syncIfFrameDue(Clock::time_point now) {
  if (now - lastSync_ < frameInterval_) return;
  lastSync_ = now;
  if (dirty_.empty()) return;
  flush();
  ++framesSynced_;
}

void Desktop::beginRun() {
  if (runDepth_++ > 0) return;
  // The first poll of a call runs the queue at once, so that even a single step
  // (Iterate) lets a click or key that arrived meanwhile act on the running call.
  lastPoll_ = Clock::time_point{};
  lastSync_ = lastClockRead_ = Clock::now();
  callsPerClockRead_ = 1;
  callsUntilClockRead_ = 0;
}

void Desktop::endRun() {
  if (runDepth_ == 0) return;
  if (--runDepth_ == 0) flush();
}

void Desktop::terminate() {
  if (terminated_) return;
  terminated_ = true;
  writeOutput();
  for (auto& close : closers_) close();
  if (terminate_) {
    terminate_();
    return;
  }
  std::_Exit(0);  // at once: no handler, no destructor runs after this
}

void Desktop::setTerminateHandler(TerminateHandler h) { terminate_ = std::move(h); }

void Desktop::addCloser(std::function<void()> closer) { closers_.push_back(std::move(closer)); }

void Desktop::writeOutput() {
  for (auto& write : outputWriters_) write();
}

void Desktop::registerControl(Control* c) {
  if (c->desktop_ == this) return;
  c->desktop_ = this;
  controls_.push_back(c);
  if (c->dirty_ && deferring()) noteDirty(c);
}

void Desktop::unregisterControl(Control* c) {
  std::erase(controls_, c);
  std::erase(dirty_, c);
  if (focus_ == c) focus_ = nullptr;
}

bool Desktop::focusMovedTo(Control* c) {
  const bool moved = focus_ != c;
  focus_ = c;
  return moved;
}

}  // namespace qv::tk
