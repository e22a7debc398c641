/* A sibling program in a few lines: draws a picture while the colours are
   black, fades it in as the game fades its screens, waits for a key and
   answers in the hand-off file as a battle program does: "Quit" for Esc,
   "Won" for any other key.

   Run by the game (as "fight", say) it shows on the game's screen; run alone
   it does nothing visible and answers at once. */
#include <stdio.h>
#include <string.h>

#include "rpgpc.h"

/* A sky of 32 blues, a green field, a red box in the middle, and a line of
   white text on the field. */
static void draw_picture(uint8_t *screen) {
  int x, y;
  for (y = 0; y < 200; ++y)
    for (x = 0; x < 320; ++x) {
      uint8_t c = y < 128 ? (uint8_t)(1 + y / 4) : 40;
      if (x >= 140 && x < 180 && y >= 80 && y < 120) c = 41;
      screen[y * 320 + x] = c;
    }
  rpgpc_draw_text(44, 160, "Esc flees, any other key wins", 42);
}

/* Colours 1..32 a ramp of blue, 40 green, 41 red, 42 white; the rest black. */
static void make_palette(uint8_t rgb[768]) {
  int i;
  memset(rgb, 0, 768);
  for (i = 1; i <= 32; ++i) {
    rgb[i * 3 + 0] = (uint8_t)(i / 2);
    rgb[i * 3 + 1] = (uint8_t)(i / 2 + 8);
    rgb[i * 3 + 2] = (uint8_t)(31 + i);
  }
  rgb[40 * 3 + 1] = 40;
  rgb[41 * 3 + 0] = 63;
  memset(rgb + 42 * 3, 63, 3);
}

int main(void) {
  uint8_t rgb[768];
  char key[2];
  int n;
  FILE *answer;
  int attached = rpgpc_attach() == 0;

  make_palette(rgb);
  draw_picture(rpgpc_screen());
  /* 64 frames from black up to the palette. */
  rpgpc_fade_in(rgb);
  rpgpc_flush_keyboard();
  do {
    n = rpgpc_poll_key(key);
  } while (n == 0 && attached);
  answer = fopen("temp.loc", "wb");
  if (!answer) return 1;
  fputs(n == 1 && key[0] == RPGPC_KEY_ESC ? "Quit\r\n" : "Won\r\n", answer);
  return fclose(answer) == 0 ? 0 : 1;
}
