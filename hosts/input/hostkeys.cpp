#include "hosts/input/hostkeys.h"

#include <vector>

namespace {
// The BIOS buffer's room: keys pressed while the program does not look
// beyond this are dropped, as the BIOS drops them.
constexpr std::size_t bufferRoom = 15;
// A tap older than this is no longer shown: the program was not looking
// (a menu), and a stale Esc must not reach the map later.
constexpr uint64_t tapFrames = 12;
}  // namespace

void HostKeys::press(uint8_t code, uint8_t ascii, bool typeIt) {
  // A repeat shows the same code again: no change for the port.
  if (code != lastQueued_) port_.push_back({code, frames_});
  lastQueued_ = code;
  if (typeIt && typed_.size() < bufferRoom) typed_.emplace_back(ascii, code);
}

void HostKeys::release(uint8_t code) {
  uint8_t c = static_cast<uint8_t>(code | 0x80);
  if (c != lastQueued_) port_.push_back({c, frames_});
  lastQueued_ = c;
}

void HostKeys::frameStarted() {
  ++frames_;
  if (recorder_) recorder_->frameStarted();
}

void HostKeys::emptyPoll(Machine& m) {
  if (recorder_) recorder_->emptyPoll();
  std::vector<std::pair<uint8_t, uint8_t>> keys;
  while (!typed_.empty() && keys.size() < bufferRoom) {
    auto key = typed_.front();
    typed_.pop_front();
    if (recorder_ && !recorder_->canType(key.first, key.second)) continue;
    if (m.typeKey(key.first, key.second)) keys.push_back(key);
  }
  if (recorder_) recorder_->typed(keys);
}

void HostKeys::portRead(Machine& m) {
  if (recorder_) recorder_->portRead();
  if (port_.empty()) return;
  uint8_t latest = port_.back().code;
  uint8_t value = latest;
  if (latest & 0x80)
    for (const PortChange& c : port_)
      if (c.code == (latest & 0x7F) && frames_ - c.frame <= tapFrames) {
        value = c.code;
        break;
      }
  port_.clear();
  // The tap's release shows at the next read.
  if (value != latest) port_.push_back({latest, frames_});
  if (recorder_) value = recorder_->portShown(value);
  if (value == shown_) return;
  shown_ = value;
  m.setKeyboardPort(value);
  if (recorder_) recorder_->portChanged(value);
}
