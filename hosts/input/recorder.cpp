#include "hosts/input/recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/files/optionfiles.h"
#include "hosts/input/script.h"
#include "os/syscall.h"

ScriptRecorder::ScriptRecorder() {
  // Named keys first, so that code 57 holds "Space" rather than nothing.
  for (const auto& name : allKeyNames()) {
    uint8_t a = 0, s = 0;
    if (parseKeyName(name, a, s) && s < 128 && holdNames_[s].empty()) holdNames_[s] = name;
  }
}

ScriptRecorder::~ScriptRecorder() { close(); }

namespace {

constexpr char endLine[] = "end\n";
constexpr std::size_t endLength = sizeof endLine - 1;

// All of bytes at offset; the errno of the failure, else 0.
int writeAt(int fd, const std::string& bytes, uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = retryInterrupted([&] {
      return ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    });
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

bool ScriptRecorder::open(const std::string& path, const std::vector<std::string>& header,
                          std::string& error) {
  close();
  failed_ = false;
  failure_.clear();
  whole_ = 0;
  steps_ = 0;
  path_ = path;
  struct stat before {};
  const bool made = ::lstat(path.c_str(), &before) != 0 && errno == ENOENT;
  FileResult opened = openOptionOutputFd(path, "the recording", OutputKind::regularOnly, fd_);
  if (!opened.ok()) {
    error = opened.reason;
    return false;
  }
  if (int err = writeAt(fd_.get(), endLine, 0)) fail(err);
  for (const auto& h : header) line("# " + h);
  if (!failed_) return true;
  error = failure_;
  close();
  // A recording never begun leaves no file it made (a full disk's is empty).
  if (made) ::unlink(path.c_str());
  return false;
}

void ScriptRecorder::close() {
  if (!fd_.valid()) return;
  // Ended in order: the last line written is the end, no "end" after it.
  if (!failed_ && ::ftruncate(fd_.get(), static_cast<off_t>(whole_)) != 0) fail(errno);
  if (!fd_.close() && !failed_) fail(errno);
}

void ScriptRecorder::fail(int err) {
  failed_ = true;
  failure_ = "cannot write the recording \"" + path_ + "\": " +
             (err == ENOSPC ? std::string("the disk is full")
              : err == EFBIG ? std::string("the file is as large as it may be")
                             : std::string(std::strerror(err)));
}

bool ScriptRecorder::canType(uint8_t ascii, uint8_t scan) const {
  return !scriptKeyName(ascii, scan).empty();
}

uint8_t ScriptRecorder::portShown(uint8_t wanted) const {
  if (wanted < 128 && !holdNames_[wanted].empty()) return wanted;
  return static_cast<uint8_t>(lastHeld_ | 0x80);
}


void ScriptRecorder::line(const std::string& text) {
  if (!fd_.valid() || failed_) return;
  // The line and the end after it in one write over the end before: a run
  // that dies at any moment leaves whole steps, and an end.
  std::string piece = text + "\n" + endLine;
  if (int err = writeAt(fd_.get(), piece, whole_)) {
    // What was cut short goes; the end goes back where it was, into bytes
    // the file held already, so a full disk has room for it.
    if (::ftruncate(fd_.get(), static_cast<off_t>(whole_ + endLength)) == 0)
      writeAt(fd_.get(), endLine, whole_);
    fail(err);
    return;
  }
  whole_ += text.size() + 1;
  if (text.compare(0, 1, "#") != 0) ++steps_;
}

// A step that completes at the count-th event of its kind after the last
// step; the first such event needs no step, the next step waits for it.
void ScriptRecorder::waitFor(const char* step, uint64_t count) {
  if (count > 1) line(std::string(step) + " " + std::to_string(count));
}

void ScriptRecorder::stepDone() {
  totalFrames_ += frames_;
  frames_ = polls_ = passes_ = 0;
}

void ScriptRecorder::typed(const std::vector<std::pair<uint8_t, uint8_t>>& keys) {
  if (keys.empty()) return;
  waitFor("polls", polls_);
  std::string text = "type";
  for (auto [ascii, scan] : keys) {
    // Appended piece by piece: gcc 12 at -O3 sees a false overlap in " " + name.
    text += ' ';
    text += scriptKeyName(ascii, scan);
  }
  line(text);
  stepDone();
}

void ScriptRecorder::portChanged(uint8_t shown) {
  waitFor("passes", passes_);
  if (shown < 128) {
    lastHeld_ = shown;
    line("hold " + holdNames_[shown]);
  } else {
    line("release");
  }
  stepDone();
}

void ScriptRecorder::dumped(const std::string& name) {
  // A frames step counts every frame, the first one too.
  if (frames_ > 0) line("frames " + std::to_string(frames_));
  line("dump " + name);
  stepDone();
}

void ScriptRecorder::windowClosed() {
  if (!fd_.valid()) return;
  if (frames_ > 0) line("frames " + std::to_string(frames_));
  line("end");
  stepDone();
  close();
}

void ScriptRecorder::programEnded() {
  if (!fd_.valid()) return;
  // A frame the program never reached: the replay ends where the program does.
  line("# the program ended by itself here");
  line("frames " + std::to_string(frames_ + 1));
  stepDone();
  close();
}

std::string shellWord(const std::string& w) {
  bool plain = !w.empty() && w.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                 "0123456789/._-+:=,") == std::string::npos;
  if (plain) return w;
  std::string out = "'";
  for (char c : w) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
