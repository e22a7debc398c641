/* The client side of the wire (rpgpc_wire.h), and what every sibling
   program needs beside it: colours in bulk, the game's fades, text, and the
   game's picture and palette files. */
#define _GNU_SOURCE
#include "rpgpc.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "rpgpc_link.h"
#include "rpgpc_lookup.h"
#include "rpgpc_turn.h"
#include "rpgpc_wire.h"

/* The game answers a frame's wait headless within a microsecond: a short
   spin catches it; in a window it sleeps until the display's frame, and so
   do we. While asleep, the channel is looked at now and then: a game that
   hung up answers nothing more. */
#define SLOT_SPIN_NS 20000
#define SLOT_SLEEP_NS 50000000

/* The reason of the last failure, one per thread as errno is. */
static _Thread_local char last_error[512];

static int fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
static int fail(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(last_error, sizeof last_error, format, args);
  va_end(args);
  return -1;
}

static struct {
  struct rpgpc_block *block; /* the game's block while attached */
  int channel;
  uint32_t log_count;
  uint32_t flags;
  int exit_hooked;
  int linked;               /* attached through the game's link, not a channel */
  size_t mapped;            /* the bytes of the block mapped */
  int font;                 /* the block holds the game's glyphs */
  struct rpgpc_slot *slot;  /* the block's slot, once the game granted it */
  uint32_t turn;            /* the slot's turn of the next request */
} pc = {NULL, -1, 0, 0, 0, 0, 0, 0, NULL, 0};

/* A game in this process (rpgpc_link.h). */
static struct {
  struct rpgpc_block *block;
  rpgpc_serve_fn serve;
  void *game;
} link_to = {NULL, NULL, NULL};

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

/* The connection closed after a failure: the reason, -1. */
static int lost(int err, ssize_t got) {
  int channel = pc.channel;
  pc.block = NULL;
  pc.slot = NULL;
  pc.channel = -1;
  close(channel);
  if (err)
    return fail("the connection to the game is lost: %s", strerror(err));
  if (got == 0) return fail("the connection to the game is lost: the game closed it");
  return fail("the connection to the game is lost: the game answered out of turn");
}

#ifdef RPGPC_HAVE_SLOT
/* One request in the slot; its reply once the game gives the turn back. */
static int slot_exchange(const struct rpgpc_request *rq, struct rpgpc_reply *reply) {
  struct rpgpc_slot *slot = pc.slot;
  uint32_t posted = pc.turn;
  memcpy(&slot->request, rq, sizeof *rq);
  rpgpc_turn_give(&slot->turn, posted, &slot->game_sleeps);
  for (;;) {
    uint32_t turn = rpgpc_turn_wait(&slot->turn, posted, &slot->program_sleeps, SLOT_SPIN_NS,
                                    SLOT_SLEEP_NS);
    char byte;
    ssize_t n;
    if (turn == posted + 1) break;
    if (turn != posted) return lost(0, -1);
    /* Nothing comes on the channel while the slot serves: whatever does
       (its end, above all) ends the connection. */
    n = recv(pc.channel, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return lost(n < 0 ? errno : 0, n);
  }
  memcpy(reply, &slot->reply, sizeof *reply);
  pc.turn = posted + 2;
  return reply->op == rq->op ? 0 : lost(0, -1);
}
#endif

/* Sends one request and waits for its reply; 0, or -1 when the game is gone
   or answered nonsense, the connection then closed. */
static int exchange(uint32_t op, struct rpgpc_reply *reply) {
  struct rpgpc_request rq;
  struct rpgpc_reply rp;
  ssize_t n;
  int err = 0;
  memset(&rq, 0, sizeof rq);
  memset(&rp, 0, sizeof rp);
  rq.op = op;
  rq.flags = pc.flags;
  rq.log_count = pc.log_count;
  pc.flags = 0;
  pc.log_count = 0;
  if (pc.linked) {
    *reply = link_to.serve(link_to.game, &rq);
    return 0;
  }
#ifdef RPGPC_HAVE_SLOT
  if (pc.slot) {
    *reply = rp;
    return slot_exchange(&rq, reply);
  }
#endif
  do {
    n = send(pc.channel, &rq, sizeof rq, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) err = errno;
  if (n == (ssize_t)sizeof rq) {
    do {
      n = recv(pc.channel, &rp, sizeof rp, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) err = errno;
  }
  *reply = rp;
  if (n != (ssize_t)sizeof rp || rp.op != op) return lost(err, n);
  return 0;
}

/* One request while attached. The game gone ends this program: nobody is
   left to show it or to answer it. */
static struct rpgpc_reply call(uint32_t op) {
  struct rpgpc_reply rp;
  if (exchange(op, &rp) != 0 && op != RPGPC_OP_DETACH) {
    fprintf(stderr, "rpgpc: %s\n", last_error);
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
  size_t mapped;
  struct stat st;
  void *map;
  struct rpgpc_reply rp;
  if (pc.block) return 0;
  if (link_to.serve) {
    pc.block = link_to.block;
    pc.linked = 1;
    pc.font = 1;
    pc.log_count = 0;
    pc.flags = 0;
    exchange(RPGPC_OP_ATTACH, &rp);
    if (rp.status == RPGPC_OK && rp.value == RPGPC_VERSION) return 0;
    pc.block = NULL;
    pc.linked = 0;
    return fail("the game in this process refused the attach");
  }
  if (!p) return fail("not started by the game: " RPGPC_ENV " is not set");
  block_fd = parse_fd(&p, ',');
  channel = block_fd < 0 ? -1 : parse_fd(&p, '\0');
  if (channel < 0) return fail(RPGPC_ENV " is \"%.64s\", not BLOCK,CHANNEL", v);
  if (fstat(block_fd, &st) != 0) return fail("the screen block %d: %s", block_fd, strerror(errno));
  /* A game from before the slot shares the 1.0 block: it is served on the
     channel alone. */
  if (!S_ISREG(st.st_mode) || st.st_size < (off_t)RPGPC_BLOCK_1_0_BYTES)
    return fail("descriptor %d is no screen block of %zu bytes", block_fd,
                (size_t)RPGPC_BLOCK_1_0_BYTES);
  if (getsockopt(channel, SOL_SOCKET, SO_TYPE, &type, &type_size) != 0)
    return fail("the channel %d: %s", channel, strerror(errno));
  if (type != SOCK_SEQPACKET) return fail("descriptor %d is no packet socket", channel);
  mapped = st.st_size >= (off_t)sizeof(struct rpgpc_block) ? sizeof(struct rpgpc_block)
           : st.st_size >= (off_t)RPGPC_BLOCK_SLOT_BYTES     ? RPGPC_BLOCK_SLOT_BYTES
                                                             : RPGPC_BLOCK_1_0_BYTES;
  map = mmap(NULL, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, block_fd, 0);
  if (map == MAP_FAILED) return fail("the screen block cannot be mapped: %s", strerror(errno));
  /* The connection is this program's alone: programs it starts get none. */
  close(block_fd);
  fcntl(channel, F_SETFD, FD_CLOEXEC);
  unsetenv(RPGPC_ENV);
  pc.block = map;
  pc.channel = channel;
  pc.mapped = mapped;
  pc.font = mapped == sizeof(struct rpgpc_block);
  pc.slot = NULL;
  pc.log_count = 0;
  pc.flags = 0;
  if (exchange(RPGPC_OP_ATTACH, &rp) != 0) {
    munmap(map, mapped);
    return -1;
  }
  if (rp.status != RPGPC_OK || rp.value != RPGPC_VERSION) {
    munmap(map, mapped);
    close(channel);
    pc.block = NULL;
    pc.channel = -1;
    if (rp.status != RPGPC_OK) return fail("the game refused the attach");
    return fail("the game speaks version %u of the wire, this library %u", (unsigned)rp.value,
                RPGPC_VERSION);
  }
#ifdef RPGPC_HAVE_SLOT
  /* The slot where the game grants it; a refusal leaves the channel. */
  if (mapped >= RPGPC_BLOCK_SLOT_BYTES) {
    if (exchange(RPGPC_OP_SLOT, &rp) != 0) {
      munmap(map, mapped);
      return -1;
    }
    if (rp.status == RPGPC_OK) {
      pc.slot = &pc.block->slot;
      pc.turn = 1;
    }
  }
#endif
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
  if (pc.linked) {
    pc.block = NULL;
    pc.linked = 0;
    return;
  }
  if (pc.block) {
    close(channel);
    pc.block = NULL;
    pc.slot = NULL;
    pc.channel = -1;
  }
  munmap(block, pc.mapped);
}

/* ---- Since 1.1 */

int rpgpc_version(void) {
  return RPGPC_VERSION_MAJOR * 10000 + RPGPC_VERSION_MINOR * 100 + RPGPC_VERSION_PATCH;
}

const char *rpgpc_error(void) { return last_error; }

int rpgpc_set_colours(int first, int count, const uint8_t *rgb) {
  int i;
  if (first < 0 || count < 0 || first > 256 - count)
    return fail("registers %d..%d are not within 0..255", first, first + count - 1);
  if (count == 0) return 0;
  if (!rgb) return fail("no colours given");
  /* The DAC moves on to the next register by itself: one index for all. */
  rpgpc_dac_write_index((uint8_t)first);
  for (i = 0; i < 3 * count; ++i) rpgpc_dac_write(rgb[i]);
  return 0;
}

void rpgpc_fade_in(const uint8_t rgb[768]) {
  uint8_t now[768], target[768];
  int i, step;
  /* As the game's fade: components above 63 stop at 63. */
  for (i = 0; i < 768; ++i) target[i] = rgb ? (rgb[i] > 63 ? 63 : rgb[i]) : 0;
  memset(now, 0, sizeof now);
  rpgpc_set_colours(0, 256, now);
  for (step = 0; step < 64; ++step) {
    for (i = 0; i < 768; ++i)
      if (target[i] > now[i]) ++now[i];
    rpgpc_set_colours(0, 256, now);
    /* The second and third wait return at once in the first one's retrace:
       one frame a step, the game's three waits. */
    rpgpc_wait_in_retrace();
    rpgpc_wait_in_retrace();
    rpgpc_wait_in_retrace();
  }
}

int rpgpc_fade_down(int n) {
  uint8_t now[768];
  int i, pass;
  if (n < 0 || n > 127) return fail("a fade-down of %d passes: the count is 0..127", n);
  rpgpc_dac_registers(now);
  for (pass = n; pass >= 0; --pass) {
    for (i = 0; i < 768; ++i)
      if (now[i]) --now[i];
    rpgpc_set_colours(0, 256, now);
    if (n > 2) rpgpc_wait_retrace_start();
  }
  return 0;
}

void rpgpc_wait_frames(int n) {
  for (; n > 0; --n) rpgpc_wait_retrace_start();
}

uint32_t rpgpc_frame(void) {
  /* The game fills a sync's value with its frame number. */
  return pc.block ? call(RPGPC_OP_SYNC).value : 0;
}

/* The glyphs are the game's, handed over in the block at the attach: the
   library carries no font (whose licence would bind every program linked
   with it), so that text alone, or from a game from before the font, is
   not drawn. */
void rpgpc_draw_text(int x, int y, const char *text, uint8_t colour) {
  uint8_t *screen = rpgpc_screen();
  const uint8_t *font;
  int row, bit;
  if (!text) return;
  if (!pc.block) {
    fail("no text while not attached: the glyphs are the game's, handed over at the attach");
    return;
  }
  if (!pc.font) {
    fail("no text: the game that started this program hands over no glyphs (a game from "
         "before rpgpc 1.1.1)");
    return;
  }
  font = pc.block->font;
  for (; *text && x < 320; ++text, x += 8) {
    unsigned char c = (unsigned char)*text;
    if (c > 127 || x <= -8) continue;
    for (row = 0; row < 8; ++row) {
      uint8_t dots = font[c * 8 + row];
      if (y + row < 0 || y + row >= 200) continue;
      for (bit = 0; bit < 8; ++bit)
        if ((dots & (0x80 >> bit)) && x + bit >= 0 && x + bit < 320)
          screen[(y + row) * 320 + x + bit] = colour;
    }
  }
  rpgpc_drawn();
}

/* ---- The game's files, found as the game finds them (rpgpc_lookup.h). */

static char fold(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

static int same_folded(const char *a, const char *b, size_t n) {
  size_t i;
  if (strlen(a) != n) return 0;
  for (i = 0; i < n; ++i)
    if (fold(a[i]) != fold(b[i])) return 0;
  return 1;
}

/* The entry of folder dir that equals the part but for ASCII case, the first
   in byte order when several do (as the game chooses). */
static int find_folded(const char *dir, const char *part, size_t n, char *found, size_t room) {
  DIR *d = opendir(dir);
  struct dirent *e;
  int any = 0;
  if (!d) return 0;
  while ((e = readdir(d)) != NULL) {
    if (!same_folded(e->d_name, part, n)) continue;
    if (!any || strcmp(e->d_name, found) < 0) {
      if (strlen(e->d_name) >= room) continue;
      strcpy(found, e->d_name);
      any = 1;
    }
  }
  closedir(d);
  return any;
}

enum rpgpc_lookup rpgpc_lookup_game_file(const char *name, char *path, size_t room) {
  const char *p = name, *end;
  size_t used;
  if (!name[0] || name[0] == '\\' || name[0] == '/' || strchr(name, ':')) return RPGPC_PATH_NOT_FOUND;
  strcpy(path, ".");
  used = 1;
  while (*p) {
    size_t n;
    struct stat st;
    char entry[256];
    int last;
    while (*p == '\\' || *p == '/') ++p;
    if (!*p) break;
    for (end = p; *end && *end != '\\' && *end != '/'; ++end) {
    }
    n = (size_t)(end - p);
    last = 1;
    {
      const char *q = end;
      while (*q == '\\' || *q == '/') ++q;
      if (*q) last = 0;
    }
    if (n == 2 && p[0] == '.' && p[1] == '.') return RPGPC_PATH_NOT_FOUND;
    if (n == 1 && p[0] == '.') {
      if (last) return RPGPC_PATH_NOT_FOUND; /* "." names a folder */
      p = end;
      continue;
    }
    if (used + 1 + n >= room || n >= sizeof entry) return RPGPC_PATH_NOT_FOUND;
    path[used] = '/';
    memcpy(path + used + 1, p, n);
    path[used + 1 + n] = '\0';
    if (lstat(path, &st) != 0) {
      path[used] = '\0';
      if (!find_folded(path, p, n, entry, sizeof entry)) {
        path[used] = '/';
        return last ? RPGPC_MISSING : RPGPC_PATH_NOT_FOUND;
      }
      n = strlen(entry);
      if (used + 1 + n >= room) return RPGPC_PATH_NOT_FOUND;
      path[used] = '/';
      memcpy(path + used + 1, entry, n + 1);
    }
    used += 1 + n;
    /* A link to a folder counts as a folder. */
    if (!last && (stat(path, &st) != 0 || !S_ISDIR(st.st_mode))) return RPGPC_PATH_NOT_FOUND;
    p = end;
  }
  return used > 1 ? RPGPC_FOUND : RPGPC_PATH_NOT_FOUND;
}

/* Opens a game file for reading as the game does: regular files only. The
   messages are the game's. */
static int open_game_file(const char *name, const char *shown) {
  char path[4096];
  struct stat st;
  int fd, err;
  memset(&st, 0, sizeof st);
  switch (rpgpc_lookup_game_file(name, path, sizeof path)) {
    case RPGPC_PATH_NOT_FOUND:
      return fail("Path not found: \"%s\": a folder on the way does not exist, or the name "
                  "leaves the game directory", shown);
    case RPGPC_MISSING: return fail("File not found: \"%s\": %s", shown, strerror(ENOENT));
    case RPGPC_FOUND: break;
  }
  do {
    fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    err = errno;
    if (err == EACCES || err == EPERM) return fail("Permission denied: \"%s\": %s", shown, strerror(err));
    if (err == EMFILE || err == ENFILE) return fail("Too many files: \"%s\": %s", shown, strerror(err));
    if (err == ENOTDIR) return fail("Path not found: \"%s\": %s", shown, strerror(err));
    return fail("File not found: \"%s\": %s", shown, strerror(err));
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : 0;
    close(fd);
    return fail("Path/File access error: \"%s\": %s", shown, err ? strerror(err) : "not a regular file");
  }
  return fd;
}

/* Up to count bytes; fewer only at the end of the file, or -1. */
static ssize_t read_fully(int fd, uint8_t *into, size_t count) {
  size_t got = 0;
  while (got < count) {
    ssize_t n = read(fd, into + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += (size_t)n;
  }
  return (ssize_t)got;
}

/* An image file: 0xFD, segment, offset, the length N, then N bytes. */
static int load_image(const char *name, const char *shown, uint8_t *data, size_t size) {
  uint8_t header[7];
  ssize_t got;
  size_t length;
  int fd = open_game_file(name, shown);
  if (fd < 0) return -1;
  got = read_fully(fd, header, sizeof header);
  if (got < 0) {
    int err = errno;
    close(fd);
    return fail("Bad file mode: \"%s\": %s", shown, strerror(err));
  }
  if (got < (ssize_t)sizeof header) {
    close(fd);
    return fail("Bad file mode: \"%s\": file ends inside the 7-byte header after %d bytes", shown,
                (int)got);
  }
  length = (size_t)header[5] | (size_t)header[6] << 8;
  if (length > size) {
    close(fd);
    return fail("Bad file mode: \"%s\": data part of %zu bytes does not fit a block of %zu", shown,
                length, size);
  }
  got = length ? read_fully(fd, data, length) : 0;
  if (got < 0) {
    int err = errno;
    close(fd);
    return fail("Bad file mode: \"%s\": %s", shown, strerror(err));
  }
  close(fd);
  if ((size_t)got < length)
    return fail("Bad file mode: \"%s\": data part ends after %d of %zu bytes", shown, (int)got,
                length);
  return (int)length;
}

int rpgpc_load_pic(const char *name, uint8_t *data, size_t size) {
  if (!name) return fail("no file named");
  if (!data && size) return fail("no block given");
  return load_image(name, name, data, size);
}

int rpgpc_load_pal(const char *base_name, uint8_t rgb[768]) {
  uint8_t block[1024];
  char name[4096];
  int i;
  if (!base_name || !rgb) return fail("no palette or no registers named");
  if (strlen(base_name) + 5 > sizeof name) return fail("a palette name of %zu bytes", strlen(base_name));
  strcpy(name, base_name);
  strcat(name, ".pal");
  memset(block, 0, sizeof block);
  if (load_image(name, name, block, sizeof block) < 0) return -1;
  for (i = 0; i < 256; ++i) {
    int c;
    for (c = 0; c < 3; ++c) {
      uint8_t v = block[4 * i + c];
      rgb[3 * i + c] = v > 63 ? 63 : v;
    }
  }
  return 0;
}

/* ---- A game in this process (rpgpc_link.h) */

void rpgpc_link_game(struct rpgpc_block *block, rpgpc_serve_fn serve, void *game) {
  link_to.block = block;
  link_to.serve = serve;
  link_to.game = game;
}

void rpgpc_unlink_game(void) {
  link_to.block = NULL;
  link_to.serve = NULL;
  link_to.game = NULL;
  if (pc.linked) {
    pc.block = NULL;
    pc.linked = 0;
  }
}
