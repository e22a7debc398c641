/* The client side of the wire (rpgpc_wire.h). */
#define _GNU_SOURCE
#include "rpgpc.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "rpgpc_wire.h"

static struct {
  struct rpgpc_block *block; /* the game's block while attached */
  int channel;
  uint32_t log_count;
  uint32_t flags;
  int exit_hooked;
} pc = {NULL, -1, 0, 0, 0};

/* The stand-in screen of a program run alone. */
static uint8_t alone_screen[RPGPC_SCREEN_BYTES];

/* A descriptor number from the variable, up to the separator. */
static int parse_fd(const char **p, char end) {
  long n = 0;
  const char *s = *p;
  if (*s < '0' || *s > '9') return -1;
  while (*s >= '0' && *s <= '9') {
    n = n * 10 + (*s - '0');
    if (n > 1000000) return -1;
    ++s;
  }
  if (*s != end) return -1;
  *p = end ? s + 1 : s;
  return (int)n;
}

/* Sends one request and waits for its reply. The game gone (or answering
   nonsense) ends this program: nobody is left to show it or to answer it. */
static struct rpgpc_reply call(uint32_t op) {
  struct rpgpc_request rq;
  struct rpgpc_reply rp;
  ssize_t n;
  memset(&rq, 0, sizeof rq);
  memset(&rp, 0, sizeof rp);
  rq.op = op;
  rq.flags = pc.flags;
  rq.log_count = pc.log_count;
  pc.flags = 0;
  pc.log_count = 0;
  do {
    n = send(pc.channel, &rq, sizeof rq, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n == (ssize_t)sizeof rq) {
    do {
      n = recv(pc.channel, &rp, sizeof rp, 0);
    } while (n < 0 && errno == EINTR);
  }
  if (n != (ssize_t)sizeof rp || rp.op != op) {
    int channel = pc.channel;
    pc.block = NULL;
    pc.channel = -1;
    close(channel);
    if (op == RPGPC_OP_DETACH) return rp;
    fputs("rpgpc: the connection to the game is lost\n", stderr);
    exit(1);
  }
  return rp;
}

static void log_port(uint8_t port, uint8_t value) {
  if (!pc.block) return;
  if (pc.log_count == RPGPC_LOG_ENTRIES) call(RPGPC_OP_SYNC);
  pc.block->log[pc.log_count][0] = port;
  pc.block->log[pc.log_count][1] = value;
  ++pc.log_count;
}

static void detach_at_exit(void) { rpgpc_detach(); }

int rpgpc_attach(void) {
  const char *v = getenv(RPGPC_ENV);
  const char *p = v;
  int block_fd, channel, type = 0;
  socklen_t type_size = sizeof type;
  struct stat st;
  void *map;
  struct rpgpc_reply rp;
  if (pc.block) return 0;
  if (!p) return -1;
  block_fd = parse_fd(&p, ',');
  channel = block_fd < 0 ? -1 : parse_fd(&p, '\0');
  if (channel < 0) return -1;
  if (fstat(block_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size < (off_t)sizeof(struct rpgpc_block))
    return -1;
  if (getsockopt(channel, SOL_SOCKET, SO_TYPE, &type, &type_size) != 0 ||
      type != SOCK_SEQPACKET)
    return -1;
  map = mmap(NULL, sizeof(struct rpgpc_block), PROT_READ | PROT_WRITE, MAP_SHARED, block_fd, 0);
  if (map == MAP_FAILED) return -1;
  /* The connection is this program's alone: programs it starts get none. */
  close(block_fd);
  fcntl(channel, F_SETFD, FD_CLOEXEC);
  unsetenv(RPGPC_ENV);
  pc.block = map;
  pc.channel = channel;
  pc.log_count = 0;
  pc.flags = 0;
  rp = call(RPGPC_OP_ATTACH);
  if (rp.status != RPGPC_OK || rp.value != RPGPC_VERSION) {
    munmap(map, sizeof(struct rpgpc_block));
    close(channel);
    pc.block = NULL;
    pc.channel = -1;
    return -1;
  }
  if (!pc.exit_hooked) pc.exit_hooked = atexit(detach_at_exit) == 0;
  return 0;
}

int rpgpc_attached(void) { return pc.block != NULL; }

uint8_t *rpgpc_screen(void) { return pc.block ? pc.block->screen : alone_screen; }

void rpgpc_drawn(void) { pc.flags |= RPGPC_FLAG_DRAWN; }

void rpgpc_dac_write_index(uint8_t i) { log_port(RPGPC_PORT_DAC_WRITE_INDEX, i); }

void rpgpc_dac_write(uint8_t v) { log_port(RPGPC_PORT_DAC_DATA, v); }

void rpgpc_dac_read_index(uint8_t i) { log_port(RPGPC_PORT_DAC_READ_INDEX, i); }

uint8_t rpgpc_dac_read(void) {
  if (!pc.block) return 0;
  return (uint8_t)call(RPGPC_OP_DAC_READ).value;
}

void rpgpc_dac_registers(uint8_t rgb[768]) {
  if (!pc.block) {
    memset(rgb, 0, 768);
    return;
  }
  call(RPGPC_OP_REGISTERS);
  memcpy(rgb, pc.block->dac, 768);
}

void rpgpc_set_mode(void) {
  if (!pc.block) {
    memset(alone_screen, 0, sizeof alone_screen);
    return;
  }
  call(RPGPC_OP_SET_MODE);
}

void rpgpc_wait_in_retrace(void) {
  if (pc.block) call(RPGPC_OP_WAIT_IN_RETRACE);
}

void rpgpc_wait_retrace_start(void) {
  if (pc.block) call(RPGPC_OP_WAIT_RETRACE_START);
}

int rpgpc_poll_key(char key[2]) {
  struct rpgpc_reply rp;
  if (!pc.block) return 0;
  rp = call(RPGPC_OP_POLL_KEY);
  if (rp.key_length > 2) return 0;
  memcpy(key, rp.key, rp.key_length);
  return rp.key_length;
}

void rpgpc_flush_keyboard(void) { pc.flags |= RPGPC_FLAG_FLUSH_KEYBOARD; }

uint8_t rpgpc_read_port60(void) {
  if (!pc.block) return 0;
  return (uint8_t)call(RPGPC_OP_READ_PORT60).value;
}

uint32_t rpgpc_time_of_day(void) {
  time_t now;
  struct tm local;
  if (pc.block) return call(RPGPC_OP_TIME_OF_DAY).value;
  now = time(NULL);
  if (!localtime_r(&now, &local)) return 0;
  return (uint32_t)((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100u;
}

void rpgpc_detach(void) {
  int channel = pc.channel;
  struct rpgpc_block *block = pc.block;
  if (!block) return;
  call(RPGPC_OP_DETACH);
  if (pc.block) {
    close(channel);
    pc.block = NULL;
    pc.channel = -1;
  }
  munmap(block, sizeof(struct rpgpc_block));
}
