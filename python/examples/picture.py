#!/usr/bin/env python3
"""A sibling program in Python, the C example's twin: draws a picture while
the colours are black, fades it in as the game fades its screens, waits for
a key and answers in the hand-off file as a battle program does: "Quit" for
Esc, "Won" for any other key.

Run by the game (as "fight", say) it shows on the game's screen; run alone
it does nothing visible and answers at once."""
import rpgpc


def draw_picture(screen):
    """A sky of 32 blues, a green field, a red box, a line of white text."""
    for y in range(200):
        row = bytes([1 + y // 4 if y < 128 else 40]) * 320
        if 80 <= y < 120:
            row = row[:140] + bytes([41]) * 40 + row[180:]
        screen[y * 320:(y + 1) * 320] = row
    rpgpc.draw_text(44, 160, "Esc flees, any other key wins", 42)


def palette():
    """Colours 1..32 a ramp of blue, 40 green, 41 red, 42 white; the rest black."""
    rgb = bytearray(768)
    for i in range(1, 33):
        rgb[i * 3:i * 3 + 3] = bytes([i // 2, i // 2 + 8, 31 + i])
    rgb[40 * 3 + 1] = 40
    rgb[41 * 3] = 63
    rgb[42 * 3:43 * 3] = bytes([63, 63, 63])
    return rgb


def main():
    try:
        rpgpc.attach()
    except rpgpc.Error:
        pass  # alone: a stand-in screen, no keys
    draw_picture(rpgpc.screen())
    rpgpc.fade_in(palette())
    rpgpc.flush_keyboard()
    key = rpgpc.poll_key()
    while not key and rpgpc.attached():
        key = rpgpc.poll_key()
    with open("temp.loc", "wb") as answer:
        answer.write(b"Quit\r\n" if key == rpgpc.KEY_ESC else b"Won\r\n")


if __name__ == "__main__":
    main()
