"""scripts/compare-png-pixels.py, which compares the Windows program's images with the goldens: it
lets processors of different makers draw an anti-aliased edge one level apart, and fails every real
change of the drawing, saying which image, how many pixels differ and by how much."""
import importlib.util
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "compare-png-pixels.py"
GOLDENS = ROOT / "tests" / "manager" / "goldens"
OTHER_PROCESSOR = pathlib.Path(os.environ.get("KDX_OTHER_PROCESSOR_RENDERS", ROOT.parent / "shared" / "renders-other-processor"))

spec = importlib.util.spec_from_file_location("compare_png_pixels", SCRIPT)
compare = importlib.util.module_from_spec(spec)
spec.loader.exec_module(compare)


def write_png(path, width, height, pixels):
    """An RGBA PNG of unfiltered rows."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    stride = width * 4
    rows = b"".join(b"\0" + bytes(pixels[y * stride:(y + 1) * stride]) for y in range(height))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                     chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def run(goldens, images):
    done = subprocess.run([sys.executable, str(SCRIPT), str(goldens), str(images)], capture_output=True, text=True)
    return done.returncode, done.stdout


DRAWN = compare.decode(GOLDENS / "01_first_start.png")


class Image:
    """A part of a rendered golden, 200 x 160 pixels around the right rail's left line and the
    buttons above it, small enough to compare quickly in Python."""
    LEFT, TOP, WIDTH, HEIGHT = 900, 0, 200, 160

    def __init__(self):
        width, _, pixels = DRAWN
        self.width, self.height = self.WIDTH, self.HEIGHT
        self.pixels = bytearray()
        for y in range(self.TOP, self.TOP + self.HEIGHT):
            start = (y * width + self.LEFT) * 4
            self.pixels += pixels[start:start + self.WIDTH * 4]

    def at(self, x, y):
        return (y * self.width + x) * 4

    def get(self, x, y):
        return bytes(self.pixels[self.at(x, y):self.at(x, y) + 4])

    def set(self, x, y, colour):
        self.pixels[self.at(x, y):self.at(x, y) + 4] = colour

    def line_column(self):
        """The column of the rail's left line: unlike its neighbours, the same colour all the way
        down below the top bar."""
        def column(x):
            return {self.get(x, y) for y in range(100, self.height)}
        return next(x for x in range(1, self.width - 1)
                    if len(column(x)) == 1 and column(x) != column(x - 1) and column(x) != column(x + 1))


class ComparePngPixels(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.folder)
        self.goldens, self.images = self.folder / "goldens", self.folder / "images"
        self.goldens.mkdir()
        self.images.mkdir()
        self.drawn = Image()
        write_png(self.goldens / "part.png", self.drawn.width, self.drawn.height, self.drawn.pixels)

    def compare_with(self, image):
        write_png(self.images / "part.png", image.width, image.height, image.pixels)
        return run(self.goldens, self.images)

    def test_edges_one_level_apart_match(self):
        image = Image()
        for x in range(0, image.width, 3):
            pixel = bytearray(image.get(x, 40))
            pixel[x % 3] = pixel[x % 3] + 1 if pixel[x % 3] < 255 else 254
            image.set(x, 40, bytes(pixel))
        code, output = self.compare_with(image)
        self.assertEqual(code, 0, output)
        self.assertIn("1 of 1 images match their goldens", output)

    def test_real_changes_fail_with_the_pixels_and_levels(self):
        def move_line(image):
            x = image.line_column()
            for y in range(image.height):
                line = image.get(x, y)
                image.set(x, y, image.get(x + 1, y))
                image.set(x + 1, y, line)

        def lighten_area(image):
            for y in range(120, 130):
                for x in range(20, 30):
                    pixel = image.get(x, y)
                    image.set(x, y, bytes(min(255, c + 8) for c in pixel[:3]) + pixel[3:])

        def recolour_pixel(image):
            image.set(20, 120, b"\xd7\x26\x3d\xff")

        def drop_last_row(image):
            image.height -= 1
            del image.pixels[image.width * image.height * 4:]

        for change, apply, expected in [
            ("a line moved by one pixel", move_line, "pixels differ from the golden, by up to"),
            ("a 10 x 10 area 8 levels lighter", lighten_area, "100 pixels differ from the golden, by up to 8 levels"),
            ("one pixel of another colour", recolour_pixel, "1 pixel differs from the golden, by up to"),
            ("one row fewer", drop_last_row, "part.png: 200x159 pixels, the golden 200x160"),
        ]:
            with self.subTest(change):
                image = Image()
                apply(image)
                code, output = self.compare_with(image)
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)
                self.assertIn("0 of 1 images match", output)

    def test_images_drawn_on_another_processor_match(self):
        names = ["16_about_box.png", "19_v3_security_and_foreign.png", "21_layout_long_title_900x800.png",
                 "widget_gallery_1200x760.png"]
        if not all((OTHER_PROCESSOR / name).exists() for name in names):
            self.skipTest(f"no images from another processor in {OTHER_PROCESSOR}")
        # The goldens of the program's images and of the widget gallery, side by side.
        for name in names[:3]:
            shutil.copy(GOLDENS / name, self.goldens / name)
        shutil.copy(ROOT / "tests" / "screens" / "golden" / names[3], self.goldens / names[3])
        (self.goldens / "part.png").unlink()
        for name in names:
            self.assertNotEqual((OTHER_PROCESSOR / name).read_bytes(), (self.goldens / name).read_bytes())
        code, output = run(self.goldens, OTHER_PROCESSOR)
        self.assertEqual(code, 0, output)
        self.assertIn("4 of 4 images match their goldens", output)


if __name__ == "__main__":
    unittest.main()
