/* The wire between the game and a program it starts: written once, read by
   the game (C++) and by the rpgpc library (C).

   The game names two descriptors in the environment variable RPGPC_ENV as
   "BLOCK,CHANNEL": a memory file holding one struct rpgpc_block (the game's
   screen itself), and a SOCK_SEQPACKET socket on which the program sends one
   struct rpgpc_request at a time and waits for its struct rpgpc_reply.

   Colour-register writes need no answer: the program appends them to the
   block's log and names the count in its next request, which the game
   applies, in order, before it serves the request. */
#ifndef RPGPC_WIRE_H
#define RPGPC_WIRE_H

#include <stdint.h>

#define RPGPC_ENV "RPGPC"
#define RPGPC_VERSION 1u
#define RPGPC_SCREEN_BYTES 64000
#define RPGPC_LOG_ENTRIES 4096

struct rpgpc_block {
  uint8_t screen[RPGPC_SCREEN_BYTES];       /* 320 a row; shared, written by both */
  uint8_t dac[768];                         /* the registers, written by the game on attach,
                                               mode and registers requests */
  uint8_t log[RPGPC_LOG_ENTRIES][2];        /* (port, value) written by the program */
};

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
  RPGPC_OP_END               /* one past the last */
};

/* Request flags, applied after the log. */
#define RPGPC_FLAG_DRAWN 1u          /* screen bytes were written */
#define RPGPC_FLAG_FLUSH_KEYBOARD 2u /* the keyboard buffer is emptied */
#define RPGPC_FLAGS_KNOWN 3u

struct rpgpc_request {
  uint32_t op;        /* enum rpgpc_op */
  uint32_t flags;     /* RPGPC_FLAG_* */
  uint32_t log_count; /* entries of the block's log to apply first, 0..RPGPC_LOG_ENTRIES */
  uint32_t reserved;  /* 0 */
};

/* Status of a reply. */
#define RPGPC_OK 0u
#define RPGPC_REFUSED 1u /* a field out of range, or a request out of turn: nothing was done */

struct rpgpc_reply {
  uint32_t op;     /* the request's op; 0 for a message that was no request */
  uint32_t status; /* RPGPC_OK or RPGPC_REFUSED */
  uint32_t value;
  uint8_t key[2];
  uint8_t key_length; /* 0, 1 or 2 */
  uint8_t reserved;
};

#endif
