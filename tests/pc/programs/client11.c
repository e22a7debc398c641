/* A sibling program on the functions of rpgpc 1.1, one use per mode (its
   first argument, or the file "mode" when the game started it as "fight"),
   noting in "report.txt" what it saw. */
#include <stdio.h>
#include <string.h>

#include "rpgpc.h"

static FILE *report;

/* Colour i of a test palette: the three components differ, some above 63. */
static void test_palette(uint8_t rgb[768]) {
  int i;
  for (i = 0; i < 256; ++i) {
    rgb[3 * i] = (uint8_t)(i % 64);
    rgb[3 * i + 1] = (uint8_t)(i * 7 % 64);
    rgb[3 * i + 2] = (uint8_t)(i < 200 ? 63 - i % 64 : 64 + (i - 200) * 3);
  }
}

/* The palette in bulk, a pause, both fades; the frame numbers around them. */
static void fades(void) {
  uint8_t rgb[768];
  uint32_t start, waited, faded;
  test_palette(rgb);
  rpgpc_set_colours(0, 256, rgb);
  start = rpgpc_frame();
  rpgpc_wait_frames(7);
  waited = rpgpc_frame();
  rpgpc_fade_down(100);
  rpgpc_fade_in(rgb);
  faded = rpgpc_frame();
  rpgpc_fade_down(1);
  fprintf(report, "%u %u %u %d\n", (unsigned)start, (unsigned)waited, (unsigned)faded,
          rpgpc_fade_down(128));
}

/* More writes than the log holds, then a part of the registers. */
static void colours(void) {
  uint8_t rgb[768];
  int k, i;
  for (k = 0; k < 10; ++k) {
    for (i = 0; i < 768; ++i) rgb[i] = (uint8_t)((i + k) % 64);
    rpgpc_set_colours(0, 256, rgb);
  }
  for (i = 0; i < 18; ++i) rgb[i] = (uint8_t)(40 + i);
  rpgpc_set_colours(250, 6, rgb);
  fprintf(report, "%d %d\n", rpgpc_set_colours(251, 6, rgb), (int)rpgpc_frame());
  fprintf(report, "%s\n", rpgpc_error());
}

/* Text across the edges and in the middle. */
static void text(void) {
  rpgpc_draw_text(100, 96, "Hi!", 15);
  rpgpc_draw_text(-3, -2, "AB", 9);
  rpgpc_draw_text(314, 195, "gq", 200);
  rpgpc_draw_text(40, 40, "\xC4\x7F", 33);
  rpgpc_wait_in_retrace();
}

/* The game's backdrop and palette by names of another case, shown. */
static void files(void) {
  uint8_t rgb[768];
  int n = rpgpc_load_pic("BATTLES\\Grass1.PIC", rpgpc_screen(), 64000);
  rpgpc_drawn();
  if (n < 0 || rpgpc_load_pal("Palettes/RPG", rgb) != 0) {
    fprintf(report, "%s\n", rpgpc_error());
    return;
  }
  rpgpc_set_colours(0, 256, rgb);
  fprintf(report, "%d %d\n", n, rpgpc_load_pic("battles\\grass1.pic", rgb, 768));
  fprintf(report, "%s\n", rpgpc_error());
  rpgpc_wait_in_retrace();
}

/* Its frames as the game counts them, at attach, after a wait, at the end. */
static void frames(void) {
  uint32_t first = rpgpc_frame();
  rpgpc_wait_frames(3);
  fprintf(report, "%u %u ", (unsigned)first, (unsigned)rpgpc_frame());
  rpgpc_wait_frames(0);
  rpgpc_wait_frames(-5);
  fprintf(report, "%u\n", (unsigned)rpgpc_frame());
}

int main(int argc, char **argv) {
  char mode[32] = "";
  FILE *answer;
  if (argc > 1 && strncmp(argv[1], "fight\\", 6) != 0) {
    snprintf(mode, sizeof mode, "%s", argv[1]);
  } else {
    FILE *f = fopen("mode", "rb");
    if (f) {
      if (!fgets(mode, sizeof mode, f)) mode[0] = '\0';
      mode[strcspn(mode, "\r\n")] = '\0';
      fclose(f);
    }
  }
  report = fopen("report.txt", "wb");
  if (!report) return 1;
  if (rpgpc_attach() != 0) fprintf(report, "alone: %s\n", rpgpc_error());
  if (strcmp(mode, "fades") == 0) fades();
  else if (strcmp(mode, "colours") == 0) colours();
  else if (strcmp(mode, "text") == 0) text();
  else if (strcmp(mode, "files") == 0) files();
  else if (strcmp(mode, "frames") == 0) frames();
  fclose(report);
  answer = fopen("temp.loc", "wb");
  if (!answer) return 1;
  fputs("Won\r\n", answer);
  return fclose(answer) == 0 ? 0 : 1;
}
