/* The wire between the game and a program it starts: written once, read by
   the game (C++) and by the rpgpc library (C).

   The game names two descriptors in the environment variable RPGPC_ENV as
   "BLOCK,CHANNEL": a memory file holding one struct rpgpc_block (the game's
   screen itself), and a SOCK_SEQPACKET socket on which the program sends one
   struct rpgpc_request at a time and waits for its struct rpgpc_reply.

   Colour-register writes need no answer: the program appends them to the
   block's log and names the count in its next request, which the game
   applies, in order, before it serves the request.

   After the attach a program may ask for the slot (RPGPC_OP_SLOT, on the
   channel). A game that grants it serves the program's requests from then
   on also in the block's slot, without a system call while both sides are
   busy: the program writes the request, then the next odd turn; the game
   copies the request out, serves it, writes the reply, then the next even
   turn. Each side spins briefly on the turn, then sleeps on it (a futex),
   and wakes the other when that one said it sleeps. The channel stays for
   the hang-up: the game closes it when the program breaks the turns. A
   game that does not know the slot refuses the request, and the channel
   serves as before; so does a block of RPGPC_BLOCK_1_0_BYTES (the 1.0
   block, which ends before the slot).

   The game writes the glyphs of its text into the block's font at every
   attach: rpgpc draws text with them, and holds no font of its own. A block
   of RPGPC_BLOCK_SLOT_BYTES (a game from before the font) has none. */
#ifndef RPGPC_WIRE_H
#define RPGPC_WIRE_H

#include <stdint.h>

#define RPGPC_ENV "RPGPC"
#define RPGPC_VERSION 1u
#define RPGPC_SCREEN_BYTES 64000
#define RPGPC_LOG_ENTRIES 4096

struct rpgpc_request {
  uint32_t op;        /* enum rpgpc_op */
  uint32_t flags;     /* RPGPC_FLAG_* */
  uint32_t log_count; /* entries of the block's log to apply first, 0..RPGPC_LOG_ENTRIES */
  uint32_t reserved;  /* 0 */
};

struct rpgpc_reply {
  uint32_t op;     /* the request's op; 0 for a message that was no request */
  uint32_t status; /* RPGPC_OK or RPGPC_REFUSED */
  uint32_t value;
  uint8_t key[2];
  uint8_t key_length; /* 0, 1 or 2 */
  uint8_t reserved;
};

/* One request at a time and its reply, in shared memory (see above). */
struct rpgpc_slot {
  uint32_t turn;            /* the futex: 2n+1 request n posted, 2n+2 its reply; 0 at the grant */
  uint32_t game_sleeps;     /* nonzero while the game sleeps on turn */
  uint32_t program_sleeps;  /* nonzero while the program sleeps on turn */
  uint32_t reserved;
  struct rpgpc_request request;
  struct rpgpc_reply reply;
  uint8_t padding[16];
};

struct rpgpc_block {
  uint8_t screen[RPGPC_SCREEN_BYTES];       /* 320 a row; shared, written by both */
  uint8_t dac[768];                         /* the registers, written by the game on attach,
                                               mode and registers requests */
  uint8_t log[RPGPC_LOG_ENTRIES][2];        /* (port, value) written by the program */
  struct rpgpc_slot slot;                   /* since the slot: after the 1.0 block */
  uint8_t font[128 * 8];                    /* since the font: codes 0..127, 8 rows each, top
                                               row first, bit 7 the leftmost dot; written by
                                               the game on attach */
};

/* The size of the 1.0 block: the screen, the registers and the log. */
#define RPGPC_BLOCK_1_0_BYTES (RPGPC_SCREEN_BYTES + 768 + RPGPC_LOG_ENTRIES * 2)
/* The size of the block with the slot, before the font. */
#define RPGPC_BLOCK_SLOT_BYTES (RPGPC_BLOCK_1_0_BYTES + 64)

/* The ports of a log entry. */
enum rpgpc_port {
  RPGPC_PORT_DAC_WRITE_INDEX = 1, /* 0x3C8 */
  RPGPC_PORT_DAC_DATA = 2,        /* 0x3C9 out */
  RPGPC_PORT_DAC_READ_INDEX = 3   /* 0x3C7 */
};

enum rpgpc_op {
  RPGPC_OP_ATTACH = 1,       /* first request; value: RPGPC_VERSION; dac filled */
  RPGPC_OP_SYNC,             /* applies the log and flags only; value: the frame number */
  RPGPC_OP_WAIT_IN_RETRACE,
  RPGPC_OP_WAIT_RETRACE_START,
  RPGPC_OP_POLL_KEY,         /* key, key_length */
  RPGPC_OP_READ_PORT60,      /* value */
  RPGPC_OP_DAC_READ,         /* value */
  RPGPC_OP_TIME_OF_DAY,      /* value */
  RPGPC_OP_SET_MODE,         /* mode 13h: screen cleared, default colours; dac filled */
  RPGPC_OP_REGISTERS,        /* dac filled */
  RPGPC_OP_DETACH,           /* last request */
  RPGPC_OP_SLOT,             /* on the channel, once, after the attach: the slot's turns
                                begin at 0 (refused by a game without the slot) */
  RPGPC_OP_END               /* one past the last */
};

/* Request flags, applied after the log. */
#define RPGPC_FLAG_DRAWN 1u          /* screen bytes were written */
#define RPGPC_FLAG_FLUSH_KEYBOARD 2u /* the keyboard buffer is emptied */
#define RPGPC_FLAGS_KNOWN 3u

/* Status of a reply. */
#define RPGPC_OK 0u
#define RPGPC_REFUSED 1u /* a field out of range, or a request out of turn: nothing was done */

#endif
