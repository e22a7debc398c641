/* rpgpc: the PC as a program started by the game sees it.

   A battle, village, status or scene program calls rpgpc_attach() first; from
   then on it draws into the game's own screen, sets the game's colour
   registers and waits and reads keys as the game does, paced by the game's
   clock of 70 frames a second. Not thread-safe: one thread talks to the game.
   Colour-register writes, rpgpc_drawn and rpgpc_flush_keyboard reach the game,
   in order, with the next function that waits or answers, at the latest with
   rpgpc_detach, which exit does.

   Before a successful attach (a program run alone, for its own tests) every
   function works on a private stand-in: a private screen, colour-register
   writes ignored and reads 0, waits that return at once, no key ever, the
   port 0, and the local time of day. */
#ifndef RPGPC_H
#define RPGPC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0: attached to the game that started this program; -1 otherwise. Programs
   this one starts afterwards get no connection. */
int rpgpc_attach(void);
/* Nonzero while attached. */
int rpgpc_attached(void);
/* The 64000 screen bytes, 320 a row. */
uint8_t *rpgpc_screen(void);
/* After writing screen bytes: the game's next retrace wait then waits. */
void rpgpc_drawn(void);
/* Port 0x3C8: the register the next writes go to. */
void rpgpc_dac_write_index(uint8_t i);
/* Port 0x3C9 out: red, green, blue in turn, 6-bit; then the next register. */
void rpgpc_dac_write(uint8_t v);
/* Port 0x3C7: the register the next reads come from. */
void rpgpc_dac_read_index(uint8_t i);
/* Port 0x3C9 in: red, green, blue in turn; then the next register. */
uint8_t rpgpc_dac_read(void);
/* All 256 registers' red, green and blue (768 6-bit values) at once. */
void rpgpc_dac_registers(uint8_t rgb[768]);
/* Mode 13h through the video BIOS: screen cleared, default colours. */
void rpgpc_set_mode(void);
/* The game's retrace wait: at once after another with nothing drawn since. */
void rpgpc_wait_in_retrace(void);
/* The game's wait for the start of a retrace: always a new frame. */
void rpgpc_wait_retrace_start(void);
/* The key poll: 0 (none), or 1 or 2 bytes of key text (0 and a scan code). */
int rpgpc_poll_key(char key[2]);
/* Empties the keyboard buffer. */
void rpgpc_flush_keyboard(void);
/* The keyboard port 0x60: the make code of the key held, or its release code. */
uint8_t rpgpc_read_port60(void);
/* Hundredths of a second since midnight, the game's clock. */
uint32_t rpgpc_time_of_day(void);
/* Ends the connection (also done at exit); what was drawn and set stays. */
void rpgpc_detach(void);

#ifdef __cplusplus
}
#endif

#endif
