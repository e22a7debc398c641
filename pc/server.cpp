/*
 * Carries out a started program's requests on the game's machine. serve checks a whole request
 * before it touches the machine, then replays the logged port writes, applies the flags and
 * performs the operation, so the operation sees everything the program did before it. A program
 * attaches once, makes its requests and detaches; after that, or after end, each request is
 * refused.
 */
#include "pc/server.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "pc/machine.h"
#include "pc/romfont.h"

// The slot follows the 1.0 block, so that a 1.0 program maps what it knows.
static_assert(offsetof(rpgpc_block, slot) == RPGPC_BLOCK_1_0_BYTES);
static_assert(sizeof(rpgpc_slot) == 64 && offsetof(rpgpc_block, slot) % 64 == 0);
static_assert(offsetof(rpgpc_block, font) == RPGPC_BLOCK_SLOT_BYTES);
// serve copies the font by the block's size, so both arrays must have the same length.
static_assert(sizeof(rpgpc_block::font) == sizeof romFont8x8);

namespace {

// Unknown flags and a nonzero reserved field refuse the request instead of being ignored. The
// limit on log_count bounds the copy that serve makes from the block.
bool validRequest(const rpgpc_request& rq) {
  return rq.op >= RPGPC_OP_ATTACH && rq.op < RPGPC_OP_END && (rq.flags & ~RPGPC_FLAGS_KNOWN) == 0 &&
         rq.log_count <= RPGPC_LOG_ENTRIES && rq.reserved == 0;
}

}  // namespace

SiblingServer::SiblingServer(Machine& m, rpgpc_block& block, std::string name)
    : m_(m), block_(block), name_(std::move(name)) {}

rpgpc_reply SiblingServer::serve(const uint8_t* message, std::size_t size) {
  rpgpc_reply rp{};
  rp.status = RPGPC_REFUSED;
  rpgpc_request rq{};
  bool ok = size == sizeof rq;
  if (ok) {
    std::memcpy(&rq, message, sizeof rq);
    rp.op = rq.op;
    // While attached_ is false only an attach passes; once it is true, everything but an attach
    // can.
    ok = validRequest(rq) && !detached_ && attached_ == (rq.op != RPGPC_OP_ATTACH) &&
         (rq.op != RPGPC_OP_SLOT || (slotOffered_ && !slotGranted_));
  }
  if (ok) {
    // Copied before it is checked: the program can write the block at will.
    std::memcpy(log_.data(), block_.log, rq.log_count * 2);
    // The whole log is checked before any of it is replayed, so one bad port leaves the registers
    // untouched. Entry 2 has its port in log_[4] and its value in log_[5].
    for (uint32_t i = 0; i < rq.log_count && ok; ++i)
      ok = log_[i * 2] >= RPGPC_PORT_DAC_WRITE_INDEX && log_[i * 2] <= RPGPC_PORT_DAC_READ_INDEX;
  }
  if (!ok) return rp;
  rp.status = RPGPC_OK;
  for (uint32_t i = 0; i < rq.log_count; ++i) {
    uint8_t value = log_[i * 2 + 1];
    switch (log_[i * 2]) {
      case RPGPC_PORT_DAC_WRITE_INDEX: m_.dacWriteIndex(value); break;
      case RPGPC_PORT_DAC_DATA: m_.dacWrite(value); break;
      default: m_.dacReadIndex(value); break;
    }
  }
  // Must precede the operation: a retrace wait in the same request then starts a new frame, and a
  // poll after a flush finds only keys typed since.
  if (rq.flags & RPGPC_FLAG_DRAWN) m_.noteDrawn();
  if (rq.flags & RPGPC_FLAG_FLUSH_KEYBOARD) m_.flushKeyboard();
  switch (rq.op) {
    case RPGPC_OP_ATTACH:
      attached_ = true;
      if (m_.tracing()) m_.trace("attach", traceQuote(name_));
      rp.value = RPGPC_VERSION;
      std::memcpy(block_.dac, m_.dacRegisters().data(), 768);
      // The program draws its text with the game's glyphs.
      std::memcpy(block_.font, romFont8x8, sizeof block_.font);
      break;
    // The waits, the key poll and the port read can throw ProgramExit; serve then gives no reply.
    case RPGPC_OP_WAIT_IN_RETRACE: m_.waitInRetrace(); break;
    case RPGPC_OP_WAIT_RETRACE_START: m_.waitRetraceStart(); break;
    case RPGPC_OP_POLL_KEY: {
      std::string key = m_.pollKey();
      rp.key_length = static_cast<uint8_t>(std::min<std::size_t>(key.size(), 2));
      std::memcpy(rp.key, key.data(), rp.key_length);
      break;
    }
    case RPGPC_OP_READ_PORT60: rp.value = m_.readKeyboardPort(); break;
    case RPGPC_OP_DAC_READ: rp.value = m_.dacRead(); break;
    case RPGPC_OP_TIME_OF_DAY: rp.value = m_.host().timeOfDay(); break;
    case RPGPC_OP_SET_MODE:
      m_.setGraphicsMode();
      std::memcpy(block_.dac, m_.dacRegisters().data(), 768);
      break;
    case RPGPC_OP_REGISTERS: std::memcpy(block_.dac, m_.dacRegisters().data(), 768); break;
    case RPGPC_OP_DETACH: detached_ = true; break;
    case RPGPC_OP_SLOT:
      // Zeroed once, before the grant; the check above refuses a second request, which would wipe
      // a slot in use.
      std::memset(&block_.slot, 0, sizeof block_.slot);
      slotGranted_ = true;
      break;
    default:  // RPGPC_OP_SYNC: the frame number, for rpgpc_frame
      // The low 32 bits only: the count returns to 0 after 4294967295.
      rp.value = static_cast<uint32_t>(m_.frame());
      break;
  }
  return rp;
}

// Traces the detach once, and only for a program that attached. A detach request itself writes no
// line, so this must still be called after one.
void SiblingServer::end(std::string_view how) {
  if (attached_ && !ended_ && m_.tracing()) m_.trace("detach", how);
  detached_ = ended_ = true;
}
