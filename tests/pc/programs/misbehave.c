/* A sibling program that breaks the rules of the wire on purpose, one way
   per mode (its first argument), and notes in "report.txt" what it saw. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rpgpc.h"
#include "rpgpc_turn.h"
#include "rpgpc_wire.h"

static int block_fd = -1, channel = -1;
static struct rpgpc_block *block;
static FILE *report;

/* The connection taken by hand, as a program not using rpgpc would. */
static int connect_by_hand(void) {
  const char *v = getenv(RPGPC_ENV);
  if (!v || sscanf(v, "%d,%d", &block_fd, &channel) != 2) return -1;
  block = mmap(NULL, sizeof *block, PROT_READ | PROT_WRITE, MAP_SHARED, block_fd, 0);
  return block == MAP_FAILED ? -1 : 0;
}

/* Sends n bytes as one message; the reply's status as R (refused) or K. */
static char send_raw(const void *bytes, size_t n) {
  struct rpgpc_reply rp;
  memset(&rp, 0, sizeof rp);
  if (send(channel, bytes, n, MSG_NOSIGNAL) != (ssize_t)n) return 'S';
  if (recv(channel, &rp, sizeof rp, 0) != (ssize_t)sizeof rp) return 'L';
  return rp.status == RPGPC_OK ? 'K' : rp.status == RPGPC_REFUSED ? 'R' : '?';
}

static char request(uint32_t op, uint32_t flags, uint32_t log_count, uint32_t reserved) {
  struct rpgpc_request rq;
  rq.op = op;
  rq.flags = flags;
  rq.log_count = log_count;
  rq.reserved = reserved;
  return send_raw(&rq, sizeof rq);
}

static void garbage(void) {
  unsigned char bytes[40];
  memset(bytes, 0x5A, sizeof bytes);
  if (connect_by_hand() != 0) return;
  /* The file cannot be shrunk under the game's mapping. */
  fputc(ftruncate(block_fd, 0) == 0 ? 'T' : 't', report);
  fputc(request(RPGPC_OP_WAIT_RETRACE_START, 0, 0, 0), report); /* before attach */
  fputc(request(RPGPC_OP_ATTACH, 0, 0, 0), report);
  fputc(send_raw(bytes, 3), report);
  fputc(send_raw(bytes, sizeof bytes), report);
  fputc(send_raw(bytes, 0), report);
  fputc(request(0, 0, 0, 0), report);
  fputc(request(RPGPC_OP_END, 0, 0, 0), report);
  fputc(request(0xFFFFFFFFu, 0, 0, 0), report);
  fputc(request(RPGPC_OP_WAIT_RETRACE_START, 0x80, 0, 0), report);
  fputc(request(RPGPC_OP_WAIT_RETRACE_START, 0, RPGPC_LOG_ENTRIES + 1, 0), report);
  fputc(request(RPGPC_OP_WAIT_RETRACE_START, 0, 0, 7), report);
  fputc(request(RPGPC_OP_ATTACH, 0, 0, 0), report);
  /* A log with one bad entry is refused whole: register 5 keeps its colour. */
  block->log[0][0] = RPGPC_PORT_DAC_WRITE_INDEX;
  block->log[0][1] = 5;
  block->log[1][0] = RPGPC_PORT_DAC_DATA;
  block->log[1][1] = 9;
  block->log[2][0] = 9;
  block->log[2][1] = 9;
  fputc(request(RPGPC_OP_SYNC, 0, 3, 0), report);
  /* Then a good one: register 5 := (1, 2, 3). */
  block->log[1][1] = 1;
  block->log[2][0] = RPGPC_PORT_DAC_DATA;
  block->log[2][1] = 2;
  block->log[3][0] = RPGPC_PORT_DAC_DATA;
  block->log[3][1] = 3;
  fputc(request(RPGPC_OP_SYNC, 0, 4, 0), report);
  fputc(request(RPGPC_OP_DETACH, 0, 0, 0), report);
  fputc(request(RPGPC_OP_SYNC, 0, 0, 0), report); /* after detach */
}

/* Posts one request in the slot at the given turn; the reply's status as
   R or K once the next turn comes (W when it never does). */
static char post(uint32_t turn, uint32_t op, uint32_t flags, uint32_t log_count,
                 uint32_t reserved) {
  struct rpgpc_slot *slot = &block->slot;
  int i;
  slot->request.op = op;
  slot->request.flags = flags;
  slot->request.log_count = log_count;
  slot->request.reserved = reserved;
  rpgpc_turn_give(&slot->turn, turn, &slot->game_sleeps);
  for (i = 0; i < 100 && rpgpc_turn_now(&slot->turn) == turn; ++i)
    rpgpc_turn_wait(&slot->turn, turn, &slot->program_sleeps, 1000, 100000000);
  if (rpgpc_turn_now(&slot->turn) != turn + 1) return 'W';
  return slot->reply.status == RPGPC_OK ? 'K' : slot->reply.status == RPGPC_REFUSED ? 'R' : '?';
}

/* The slot granted by hand, then its rules broken: garbage posted, a
   second grant, a bad log, a good one, and at last the turn set to
   broken (the third argument) instead of the next request's; the game
   then hangs up the channel (H). */
static void slot(uint32_t broken) {
  uint32_t turn = 1;
  struct rpgpc_reply rp;
  if (connect_by_hand() != 0) return;
  fputc(request(RPGPC_OP_ATTACH, 0, 0, 0), report);
  fputc(request(RPGPC_OP_SLOT, 0, 0, 0), report);
  fputc(request(RPGPC_OP_SLOT, 0, 0, 0), report);
  fputc(post(turn, 0xFFFFFFFFu, 0, 0, 0), report);
  fputc(post(turn += 2, RPGPC_OP_END, 0, 0, 0), report);
  fputc(post(turn += 2, RPGPC_OP_SYNC, 0, RPGPC_LOG_ENTRIES + 1, 0), report);
  fputc(post(turn += 2, RPGPC_OP_SYNC, 0x80, 0, 0), report);
  fputc(post(turn += 2, RPGPC_OP_SYNC, 0, 0, 7), report);
  fputc(post(turn += 2, RPGPC_OP_SLOT, 0, 0, 0), report);
  fputc(post(turn += 2, RPGPC_OP_ATTACH, 0, 0, 0), report);
  block->log[0][0] = RPGPC_PORT_DAC_WRITE_INDEX;
  block->log[0][1] = 5;
  block->log[1][0] = RPGPC_PORT_DAC_DATA;
  block->log[1][1] = 1;
  block->log[2][0] = 9;
  block->log[2][1] = 2;
  fputc(post(turn += 2, RPGPC_OP_SYNC, 0, 3, 0), report);
  block->log[2][0] = RPGPC_PORT_DAC_DATA;
  block->log[3][0] = RPGPC_PORT_DAC_DATA;
  block->log[3][1] = 3;
  fputc(post(turn += 2, RPGPC_OP_SYNC, 0, 4, 0), report);
  rpgpc_turn_give(&block->slot.turn, broken, &block->slot.game_sleeps);
  rpgpc_turn_wake(&block->slot.turn);
  fputc(recv(channel, &rp, sizeof rp, 0) == 0 ? 'H' : 'h', report);
}

/* Takes the slot, posts one request and never another, ignoring
   termination; its pid in the report. */
static void slot_silent(void) {
  if (connect_by_hand() != 0 || request(RPGPC_OP_ATTACH, 0, 0, 0) != 'K' ||
      request(RPGPC_OP_SLOT, 0, 0, 0) != 'K')
    return;
  post(1, RPGPC_OP_WAIT_RETRACE_START, 0, 0, 0);
  signal(SIGTERM, SIG_IGN);
  fprintf(report, "%d", (int)getpid());
  fclose(report);
  report = NULL;
  for (;;) pause();
}

/* Attaches (in the slot) and dies with a request posted there unanswered,
   colour writes logged before it. */
static void slot_crash(void) {
  struct rpgpc_slot *s;
  if (rpgpc_attach() != 0) return;
  rpgpc_dac_write_index(7);
  rpgpc_dac_write(10);
  rpgpc_dac_write(20);
  rpgpc_dac_write(30);
  fclose(report);
  s = &((struct rpgpc_block *)rpgpc_screen())->slot;
  s->request.op = RPGPC_OP_WAIT_RETRACE_START;
  s->request.flags = 0;
  s->request.log_count = 4;
  s->request.reserved = 0;
  rpgpc_turn_give(&s->turn, 1, &s->game_sleeps);
  raise(SIGKILL);
}

/* Dies with a request unanswered, colour writes logged before it. */
static void crash(void) {
  const char *v = getenv(RPGPC_ENV);
  struct rpgpc_request rq = {RPGPC_OP_WAIT_RETRACE_START, 0, 4, 0};
  if (!v || sscanf(v, "%d,%d", &block_fd, &channel) != 2 || rpgpc_attach() != 0) return;
  rpgpc_dac_write_index(7);
  rpgpc_dac_write(10);
  rpgpc_dac_write(20);
  rpgpc_dac_write(30);
  fclose(report);
  send(channel, &rq, sizeof rq, MSG_NOSIGNAL);
  raise(SIGKILL);
}

/* Sends a request, closes the channel without waiting, runs on a while. */
static void closes(void) {
  struct rpgpc_request rq = {RPGPC_OP_WAIT_RETRACE_START, 0, 0, 0};
  if (connect_by_hand() != 0) return;
  fputc(request(RPGPC_OP_ATTACH, 0, 0, 0), report);
  send(channel, &rq, sizeof rq, MSG_NOSIGNAL);
  close(channel);
  usleep(50000);
}

/* Will not be terminated; polls the keyboard for ever. */
static void stubborn(void) {
  char key[2];
  signal(SIGTERM, SIG_IGN);
  if (rpgpc_attach() != 0) return;
  fprintf(report, "%d", (int)getpid());
  fclose(report);
  report = NULL;
  for (;;) rpgpc_poll_key(key);
}

/* Starts a program of its own: it gets no connection. */
static void parent(void) {
  const char *v = getenv(RPGPC_ENV);
  char command[200];
  pid_t pid;
  if (!v || sscanf(v, "%d,%d", &block_fd, &channel) != 2 || rpgpc_attach() != 0) return;
  snprintf(command, sizeof command,
           "printf '%%s' \"${RPGPC:-none}\" > child.txt;"
           "for n in %d %d; do [ -e /proc/$$/fd/$n ] && printf ' %%s' $n >> child.txt; done",
           block_fd, channel);
  pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command, (char *)NULL);
    _exit(127);
  }
  if (pid > 0) waitpid(pid, NULL, 0);
}

/* Attaches and then asks nothing, for ever; its pid in the report. */
static void silent(void) {
  if (rpgpc_attach() != 0) return;
  fprintf(report, "%d", (int)getpid());
  fclose(report);
  report = NULL;
  for (;;) pause();
}

/* Answers the battle as won; with a writer, leaves a program of its own
   behind that writes the screen for ever, its pid in the report (with
   escape, it leaves the process group first). */
enum leftover { none, writer, escaping_writer };
static void leaver(enum leftover leaves) {
  FILE *answer;
  uint8_t *screen;
  pid_t pid;
  if (rpgpc_attach() != 0) return;
  screen = rpgpc_screen();
  answer = fopen("temp.loc", "wb");
  if (answer) {
    fputs("Won\r\n", answer);
    fclose(answer);
  }
  fflush(report);
  pid = leaves == none ? -1 : fork();
  if (pid == 0) {
    unsigned n = 0;
    if (leaves == escaping_writer) setsid();
    for (;; ++n) {
      memset(screen, 0x55 + (n & 1), RPGPC_SCREEN_BYTES);
      usleep(1000);
    }
  }
  if (pid > 0) fprintf(report, "%d", (int)pid);
  /* Long enough for the writer to be at work when we end. */
  usleep(20000);
  rpgpc_detach();
}

/* Answers the battle as won, and leaves two sleepers behind that escaped
   its session, each in one of its own, deaf to termination, the second a
   child of the first: their pids in the report. */
static void hider(void) {
  int ends[2];
  pid_t first, second = 0;
  FILE *answer = fopen("temp.loc", "wb");
  /* Won: the game goes on to the map. */
  if (answer) {
    fputs("Won\r\n", answer);
    fclose(answer);
  }
  if (pipe(ends) != 0) return;
  fflush(report);
  first = fork();
  if (first == 0) {
    setsid();
    signal(SIGTERM, SIG_IGN);
    second = fork();
    if (second == 0) {
      setsid();
      for (;;) pause();
    }
    if (write(ends[1], &second, sizeof second) != (ssize_t)sizeof second) _exit(1);
    for (;;) pause();
  }
  if (first < 0 || read(ends[0], &second, sizeof second) != (ssize_t)sizeof second) return;
  fprintf(report, "%d %d", (int)first, (int)second);
}

/* Run alone: every function is a harmless stand-in. */
static void alone(void) {
  char key[2];
  uint8_t rgb[768];
  unsetenv(RPGPC_ENV);
  fputc(rpgpc_attach() == -1 ? 'a' : 'A', report);
  rpgpc_screen()[63999] = 1;
  rpgpc_drawn();
  rpgpc_dac_write_index(1);
  rpgpc_dac_write(63);
  rpgpc_dac_read_index(1);
  rpgpc_dac_registers(rgb);
  rpgpc_set_mode();
  rpgpc_wait_in_retrace();
  rpgpc_wait_retrace_start();
  rpgpc_flush_keyboard();
  fputc(rpgpc_dac_read() == 0 && rgb[3] == 0 ? 'd' : 'D', report);
  fputc(rpgpc_poll_key(key) == 0 ? 'k' : 'K', report);
  fputc(rpgpc_read_port60() == 0 ? 'p' : 'P', report);
  fputc(rpgpc_time_of_day() < 8640000u ? 't' : 'T', report);
  fputc(rpgpc_attached() ? 'X' : 'x', report);
  rpgpc_detach();
}

/* Takes a frame, detaches, and ends with status 3, answering nothing. */
static int fails(void) {
  if (rpgpc_attach() != 0) return 1;
  rpgpc_wait_retrace_start();
  rpgpc_detach();
  return 3;
}

int main(int argc, char **argv) {
  const char *mode = argc > 1 ? argv[1] : "";
  report = fopen("report.txt", "wb");
  if (!report) return 1;
  if (strcmp(mode, "fails") == 0) {
    fclose(report);
    return fails();
  }
  if (strcmp(mode, "garbage") == 0) garbage();
  else if (strcmp(mode, "crash") == 0) crash();
  else if (strcmp(mode, "slot") == 0) slot(argc > 2 ? (uint32_t)strtoul(argv[2], NULL, 0) : 0);
  else if (strcmp(mode, "slotsilent") == 0) slot_silent();
  else if (strcmp(mode, "slotcrash") == 0) slot_crash();
  else if (strcmp(mode, "closes") == 0) closes();
  else if (strcmp(mode, "stubborn") == 0) stubborn();
  else if (strcmp(mode, "parent") == 0) parent();
  else if (strcmp(mode, "alone") == 0) alone();
  else if (strcmp(mode, "silent") == 0) silent();
  else if (strcmp(mode, "ends") == 0) leaver(none);
  else if (strcmp(mode, "leaver") == 0) leaver(writer);
  else if (strcmp(mode, "escaper") == 0) leaver(escaping_writer);
  else if (strcmp(mode, "hider") == 0) hider();
  if (report) fclose(report);
  return 0;
}
