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
   port 0, frame 0, and the local time of day.

   What may end the program. While attached, a function that has to ask the
   game (rpgpc_dac_read, rpgpc_dac_registers, rpgpc_set_mode, the waits,
   rpgpc_poll_key, rpgpc_read_port60, rpgpc_time_of_day, rpgpc_frame, the
   fades) and a colour-register write that finds the log of 4096 writes full
   (rpgpc_dac_write_index, rpgpc_dac_write, rpgpc_dac_read_index,
   rpgpc_set_colours) end this program with exit(1) and a line on standard
   error when the connection to the game is lost: the game has ended (its
   window was closed, its script ran out) or answered out of turn. Nobody is
   left then to show the program or to answer it. No other function ends the
   program: rpgpc_attach, rpgpc_detach, rpgpc_drawn, rpgpc_flush_keyboard,
   rpgpc_draw_text, the loaders and rpgpc_error never do, and nothing ends it
   before a successful attach.

   rpgpc_attach, and the functions since 1.1 that return int, give -1 on
   failure and say why in rpgpc_error().

   Licence: this library (rpgpc.h, rpgpc.c and the headers beside them) is
   under the MIT licence, and a program linked with it, statically or not,
   may be under any licence. It holds no font: rpgpc_draw_text draws with
   the glyphs of the PC's 8 x 8 font that the game (which is under the
   GPL-2, for those glyphs' sake) hands over at the attach, so text is drawn
   only while attached (since 1.1.1). */
#ifndef RPGPC_H
#define RPGPC_H

#include <stddef.h>
#include <stdint.h>

/* The version of this header; rpgpc_version() gives the library's. */
#define RPGPC_VERSION_MAJOR 1
#define RPGPC_VERSION_MINOR 1
#define RPGPC_VERSION_PATCH 1

/* Scan codes: the keyboard port's make codes (rpgpc_read_port60) and the
   second byte of an extended key's text (rpgpc_poll_key). */
#define RPGPC_SCAN_ESC 1
#define RPGPC_SCAN_ENTER 28
#define RPGPC_SCAN_SPACE 57
#define RPGPC_SCAN_UP 72
#define RPGPC_SCAN_LEFT 75
#define RPGPC_SCAN_RIGHT 77
#define RPGPC_SCAN_DOWN 80
/* The port shows a key's make code + RPGPC_SCAN_RELEASED once it is let go. */
#define RPGPC_SCAN_RELEASED 128
/* Key texts of one character (rpgpc_poll_key); an arrow is 0, then its scan code. */
#define RPGPC_KEY_BACKSPACE 8
#define RPGPC_KEY_TAB 9
#define RPGPC_KEY_ENTER 13
#define RPGPC_KEY_ESC 27
#define RPGPC_KEY_SPACE 32

#if defined(__GNUC__)
#define RPGPC_API __attribute__((visibility("default")))
#else
#define RPGPC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 0: attached to the game that started this program; -1 otherwise. Programs
   this one starts afterwards get no connection. */
RPGPC_API int rpgpc_attach(void);
/* Nonzero while attached. */
RPGPC_API int rpgpc_attached(void);
/* The 64000 screen bytes, 320 a row. */
RPGPC_API uint8_t *rpgpc_screen(void);
/* After writing screen bytes: the game's next retrace wait then waits. */
RPGPC_API void rpgpc_drawn(void);
/* Port 0x3C8: the register the next writes go to. */
RPGPC_API void rpgpc_dac_write_index(uint8_t i);
/* Port 0x3C9 out: red, green, blue in turn, 6-bit; then the next register. */
RPGPC_API void rpgpc_dac_write(uint8_t v);
/* Port 0x3C7: the register the next reads come from. */
RPGPC_API void rpgpc_dac_read_index(uint8_t i);
/* Port 0x3C9 in: red, green, blue in turn; then the next register. */
RPGPC_API uint8_t rpgpc_dac_read(void);
/* All 256 registers' red, green and blue (768 6-bit values) at once. */
RPGPC_API void rpgpc_dac_registers(uint8_t rgb[768]);
/* Mode 13h through the video BIOS: screen cleared, default colours. */
RPGPC_API void rpgpc_set_mode(void);
/* The game's retrace wait: at once after another with nothing drawn since. */
RPGPC_API void rpgpc_wait_in_retrace(void);
/* The game's wait for the start of a retrace: always a new frame. */
RPGPC_API void rpgpc_wait_retrace_start(void);
/* The key poll: 0 (none), or 1 or 2 bytes of key text (0 and a scan code). */
RPGPC_API int rpgpc_poll_key(char key[2]);
/* Empties the keyboard buffer. */
RPGPC_API void rpgpc_flush_keyboard(void);
/* The keyboard port 0x60: the make code of the key held, or its release code. */
RPGPC_API uint8_t rpgpc_read_port60(void);
/* Hundredths of a second since midnight, the game's clock. */
RPGPC_API uint32_t rpgpc_time_of_day(void);
/* Ends the connection (also done at exit); what was drawn and set stays. */
RPGPC_API void rpgpc_detach(void);

/* Since 1.1. */

/* The library's version, MAJOR * 10000 + MINOR * 100 + PATCH (10100 for 1.1.0). */
RPGPC_API int rpgpc_version(void);
/* Why the last function that returned -1 failed (attach included); "" before any. */
RPGPC_API const char *rpgpc_error(void);
/* Registers first..first+count-1 from rgb (3 * count 6-bit values); -1 unless 0 <= first <= first + count <= 256. */
RPGPC_API int rpgpc_set_colours(int first, int count, const uint8_t *rgb);
/* The game's fade-in: all registers black, then 64 frames, each component up by 1 towards rgb (above 63 counts as 63). */
RPGPC_API void rpgpc_fade_in(const uint8_t rgb[768]);
/* The game's fade-down: n + 1 passes, each lowering every component by 1, a frame each when n > 2 (100: to black in 101 frames); -1 unless 0 <= n <= 127. */
RPGPC_API int rpgpc_fade_down(int n);
/* Lets n frames pass (n waits for the start of a retrace); nothing for n <= 0. */
RPGPC_API void rpgpc_wait_frames(int n);
/* The game's frame number, as its trace counts frames (0 alone, and from a game built before rpgpc 1.1). */
RPGPC_API uint32_t rpgpc_frame(void);
/* Text in the PC's 8 x 8 font, top left at (x, y), set dots in colour, 8 pixels a character, clipped; codes above 127 blank. The glyphs are the game's: not attached, or attached to a game from before 1.1.1, nothing is drawn and rpgpc_error() says why. */
RPGPC_API void rpgpc_draw_text(int x, int y, const char *text, uint8_t colour);
/* The data part of the game's image file name ("battles\\grass1.pic", found as the game finds it) into data: its length, or -1 (missing, short, longer than size). */
RPGPC_API int rpgpc_load_pic(const char *name, uint8_t *data, size_t size);
/* The game's palette base_name + ".pal" ("palettes\\rpg") as 768 6-bit values (entries past the data 0, above 63 as 63), or -1. */
RPGPC_API int rpgpc_load_pal(const char *base_name, uint8_t rgb[768]);

#ifdef __cplusplus
}
#endif

#endif
