"""The rpgpc module run alone (no game): what each function gives on the
stand-in PC, the text (the game's to draw), the loaders and the errors."""
import os
import re
import tempfile
import unittest

import rpgpc

SOURCE = os.environ["RPG_SOURCE_DIR"]


def header_version():
    text = open(os.path.join(SOURCE, "rpgpc", "rpgpc.h")).read()
    return tuple(int(re.search(r"#define RPGPC_VERSION_%s (\d+)" % part, text).group(1))
                 for part in ("MAJOR", "MINOR", "PATCH"))


def image_file(data):
    n = len(data)
    return bytes([0xFD, 0, 0xA0, 0, 0, n & 255, n >> 8]) + bytes(data)


class Alone(unittest.TestCase):
    def test_version_is_the_headers(self):
        self.assertEqual(rpgpc.version(), header_version())

    def test_attach_says_why_it_fails(self):
        os.environ.pop("RPGPC", None)
        with self.assertRaises(rpgpc.Error) as e:
            rpgpc.attach()
        self.assertEqual(str(e.exception), "not started by the game: RPGPC is not set")
        self.assertEqual(rpgpc.error(), str(e.exception))
        self.assertFalse(rpgpc.attached())

    def test_the_stand_ins_wait_for_nothing_and_have_no_keys(self):
        self.assertEqual(rpgpc.poll_key(), b"")
        self.assertEqual(rpgpc.read_port60(), 0)
        self.assertEqual(rpgpc.frame(), 0)
        self.assertEqual(rpgpc.dac_registers(), bytes(768))
        self.assertLess(rpgpc.time_of_day(), 8640000)
        rpgpc.wait_frames(100)
        rpgpc.fade_in(bytes(range(256)) * 3)
        rpgpc.fade_down()

    def test_the_screen_is_a_writable_view_of_64000_bytes(self):
        view = rpgpc.screen()
        self.assertEqual((len(view), view.format, view.readonly), (64000, "B", False))
        view[0:3] = b"\x01\x02\x03"
        view[63999] = 9
        again = rpgpc.screen()
        self.assertEqual((bytes(again[0:3]), again[63999]), (b"\x01\x02\x03", 9))
        rpgpc.set_mode()
        self.assertEqual(bytes(rpgpc.screen()), bytes(64000))

    def test_text_alone_is_not_drawn_the_glyphs_being_the_games(self):
        # The game hands its glyphs over at the attach (its battles check
        # the pixels); alone there are none.
        rpgpc.set_mode()
        rpgpc.draw_text(-4, 195, "Az\xe9!", 77)
        self.assertEqual(bytes(rpgpc.screen()), bytes(64000))
        self.assertIn("the glyphs are the game's", rpgpc.error())
        with self.assertRaises(ValueError):
            rpgpc.draw_text(0, 0, "a\0b", 1)

    def test_arguments_out_of_range_raise(self):
        with self.assertRaises(rpgpc.Error) as e:
            rpgpc.set_colours(255, b"\x01\x02\x03\x04\x05\x06")
        self.assertEqual(str(e.exception), "registers 255..256 are not within 0..255")
        with self.assertRaises(ValueError):
            rpgpc.set_colours(0, b"\x01\x02")
        with self.assertRaises(ValueError):
            rpgpc.fade_in(bytes(767))
        with self.assertRaises(rpgpc.Error) as e:
            rpgpc.fade_down(128)
        self.assertEqual(str(e.exception), "a fade-down of 128 passes: the count is 0..127")
        rpgpc.set_colours(0, bytes(768))


class Loaders(unittest.TestCase):
    def setUp(self):
        self.old = os.getcwd()
        self.dir = tempfile.TemporaryDirectory()
        os.chdir(self.dir.name)
        os.makedirs("Battles")
        os.makedirs("palettes")
        with open("Battles/Field.PIC", "wb") as f:
            f.write(image_file(range(200)))
        with open("palettes/rpg.pal", "wb") as f:
            f.write(image_file(bytes([70, 1, 2, 99] * 100)))
        with open("palettes/cut.pal", "wb") as f:
            f.write(image_file(bytes(1024))[:500])

    def tearDown(self):
        os.chdir(self.old)
        self.dir.cleanup()

    def test_pictures_are_found_with_the_case_folded(self):
        self.assertEqual(rpgpc.load_pic("battles\\field.pic"), bytes(range(200)))
        with self.assertRaises(rpgpc.Error) as e:
            rpgpc.load_pic("battles\\field.pic", size=100)
        self.assertEqual(str(e.exception), 'Bad file mode: "battles\\field.pic": '
                         "data part of 200 bytes does not fit a block of 100")
        with self.assertRaises(rpgpc.Error) as e:
            rpgpc.load_pic("battles\\none.pic")
        self.assertEqual(str(e.exception), 'File not found: "battles\\none.pic": No such file or directory')

    def test_palettes_are_768_registers_as_the_game_reads_them(self):
        want = bytes([63, 1, 2] * 100) + bytes(3 * 156)
        self.assertEqual(rpgpc.load_pal("PALETTES\\rpg"), want)
        with self.assertRaises(rpgpc.Error) as e:
            rpgpc.load_pal("palettes\\cut")
        self.assertEqual(str(e.exception), 'Bad file mode: "palettes\\cut.pal": '
                         "data part ends after 493 of 1024 bytes")


if __name__ == "__main__":
    unittest.main()
