/* The slot's turns (rpgpc_wire.h): handing the turn over and waiting for it
   to come back, the same on both sides of the wire. Nothing here trusts the
   other side: a wait always ends, at the latest when its time is up. */
#ifndef RPGPC_TURN_H
#define RPGPC_TURN_H

#include <stdint.h>
#include <time.h>

#if !defined(__EMSCRIPTEN__) /* a page has no other side, and no futexes */
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#define RPGPC_HAVE_SLOT 1
#endif

static inline uint32_t rpgpc_turn_now(const uint32_t *turn) {
  return __atomic_load_n(turn, __ATOMIC_ACQUIRE);
}

/* Gives the turn to the other side: what was written before (the request or
   the reply) is visible to it with the turn. The sleeper is woken only when
   it said it sleeps; the store and the load are ordered against its own
   pair in rpgpc_turn_wait, so one of the two sides always sees the other. */
static inline void rpgpc_turn_give(uint32_t *turn, uint32_t value, const uint32_t *other_sleeps) {
  __atomic_store_n(turn, value, __ATOMIC_SEQ_CST);
#ifdef RPGPC_HAVE_SLOT
  if (__atomic_load_n(other_sleeps, __ATOMIC_SEQ_CST))
    syscall(SYS_futex, turn, FUTEX_WAKE, 1, NULL, NULL, 0);
#else
  (void)other_sleeps;
#endif
}

/* Wakes whoever sleeps on the turn (the slot is given up). */
static inline void rpgpc_turn_wake(uint32_t *turn) {
#ifdef RPGPC_HAVE_SLOT
  syscall(SYS_futex, turn, FUTEX_WAKE, 1, NULL, NULL, 0);
#else
  (void)turn;
#endif
}

static inline int64_t rpgpc_turn_clock_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static inline void rpgpc_turn_pause(void) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

/* Waits while the turn is still mine (*turn == mine): spins for up to
   spin_ns, then sleeps on it for up to sleep_ns, saying so in *sleeps.
   The turn as it then is; mine when the time ran out (or a signal came). */
static inline uint32_t rpgpc_turn_wait(uint32_t *turn, uint32_t mine, uint32_t *sleeps,
                                       int64_t spin_ns, int64_t sleep_ns) {
  uint32_t now;
  int64_t until = rpgpc_turn_clock_ns() + spin_ns;
  unsigned i;
  for (i = 0;; ++i) {
    if ((now = rpgpc_turn_now(turn)) != mine) return now;
    /* The clock costs a few polls: read it every 16th. */
    if ((i & 15) == 15 && rpgpc_turn_clock_ns() >= until) break;
    rpgpc_turn_pause();
  }
#ifdef RPGPC_HAVE_SLOT
  {
    struct timespec t;
    t.tv_sec = (time_t)(sleep_ns / 1000000000);
    t.tv_nsec = (long)(sleep_ns % 1000000000);
    __atomic_store_n(sleeps, 1u, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(turn, __ATOMIC_SEQ_CST) == mine)
      syscall(SYS_futex, turn, FUTEX_WAIT, mine, &t, NULL, 0);
    __atomic_store_n(sleeps, 0u, __ATOMIC_SEQ_CST);
  }
#else
  (void)sleeps;
  (void)sleep_ns;
#endif
  return rpgpc_turn_now(turn);
}

#endif
