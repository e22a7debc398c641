#!/usr/bin/env python3
"""stats: the status screen. The game starts it on Esc, with the screen
cleared, the colour registers black and the player's column and row in
temp.loc (one number a line). Its answer in the same file: a first item
that begins with "quit" ends the game (back to the title), anything else
("resume") lets the map go on.

This one shows the hero's name and place; Enter or Esc go back to the map,
Q quits. Run alone (not by the game) it answers "resume" at once."""
import sys

import rpgpc


def lines(name):
    """The lines of a record file, without their CR LF; none when missing."""
    try:
        with open(name, "rb") as f:
            return f.read().split(b"\r\n")
    except OSError:
        return []


def main():
    try:
        rpgpc.attach()
    except rpgpc.Error as e:
        print("stats:", e, file=sys.stderr)
    place = [line.decode("latin-1").strip() for line in lines("temp.loc")[:2]]
    record = lines("saves/p1.nfo")
    name = record[0][4:14].decode("latin-1").strip() if record else "?"

    screen = rpgpc.screen()
    screen[:] = bytes([170]) * len(screen)  # the palette's slate blue
    rpgpc.drawn()
    rpgpc.draw_text(16, 16, "Status", 31)
    rpgpc.draw_text(16, 40, "Hero:  " + name, 31)
    rpgpc.draw_text(16, 56, "Place: " + ", ".join(place), 31)
    rpgpc.draw_text(16, 176, "Enter: back   Q: quit", 31)
    rpgpc.fade_in(rpgpc.load_pal("palettes\\rpg"))

    rpgpc.flush_keyboard()
    answer = "resume"
    while rpgpc.attached():
        key = rpgpc.poll_key()
        if key in (rpgpc.KEY_ENTER, rpgpc.KEY_ESC):
            break
        if key in (b"q", b"Q"):
            answer = "quit"
            break
    rpgpc.fade_down(100)
    with open("temp.loc", "wb") as f:
        f.write(answer.encode() + b"\r\n")


if __name__ == "__main__":
    main()
