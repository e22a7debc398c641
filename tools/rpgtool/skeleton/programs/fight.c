/* fight: the battle program. The game starts it as "fight fight\NAME" when
   a battle begins, NAME the backdrop of the cell's terrain (grass1,
   desert1, desert2, desert4, cave1), with the screen and the colour
   registers black. Its answer in temp.loc: "Quit" ends the game (back to
   the title), anything else ("Won") lets the map go on.

   This one shows battles\NAME.pic in the game's palette; Enter wins, Esc
   loses. Run alone (not by the game) it answers "Won" at once. */
#include <stdio.h>
#include <string.h>

#include <rpgpc.h>

int main(int argc, char **argv) {
  char picture[80] = "battles\\grass1.pic";
  uint8_t palette[768];
  char key[2];
  int n = 0, lost;
  FILE *answer;

  if (rpgpc_attach() != 0) fprintf(stderr, "fight: %s\n", rpgpc_error());
  if (argc > 1 && strncmp(argv[1], "fight\\", 6) == 0)
    snprintf(picture, sizeof picture, "battles\\%.60s.pic", argv[1] + 6);

  /* Drawn while the colours are black, then faded in as the game does. */
  if (rpgpc_load_pal("palettes\\rpg", palette) != 0) memset(palette, 63, sizeof palette);
  if (rpgpc_load_pic(picture, rpgpc_screen(), 64000) < 0) {
    memset(rpgpc_screen(), 0, 64000);
    rpgpc_draw_text(0, 8, rpgpc_error(), 31);
  }
  rpgpc_draw_text(104, 176, "A foe appears!", 31);
  rpgpc_draw_text(64, 188, "Enter: win   Esc: lose", 31);
  rpgpc_fade_in(palette);

  rpgpc_flush_keyboard();
  while (rpgpc_attached()) {
    n = rpgpc_poll_key(key);
    if (n == 1 && (key[0] == RPGPC_KEY_ENTER || key[0] == RPGPC_KEY_ESC)) break;
  }
  lost = n == 1 && key[0] == RPGPC_KEY_ESC;
  rpgpc_fade_down(100);

  answer = fopen("temp.loc", "wb");
  if (!answer) return 1;
  fputs(lost ? "Quit\r\n" : "Won\r\n", answer);
  return fclose(answer) == 0 ? 0 : 1;
}
