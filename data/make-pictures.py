#!/usr/bin/python3
"""Draws Korvel's pictures into data/: the splash and about pictures (JPEG), the tool-bar
fallback icons (icons/*.png, 16 px and 32 px) and the program icon (korvel.svg, korvel.png).

Needs Debian's python3-pil and fonts-dejavu-core. Music symbols come from data/k1.ttf;
their placement follows data/FONT.md. Everything is drawn four or eight times larger and
reduced by area averaging, which gives clean edges at the final size.

    /usr/bin/python3 data/make-pictures.py
"""

import math
import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
MUSIC_FONT = os.path.join(HERE, "k1.ttf")
DEJAVU = "/usr/share/fonts/truetype/dejavu/"
TITLE_FONT = DEJAVU + "DejaVuSerif-Bold.ttf"
LABEL_FONT = DEJAVU + "DejaVuSerif-Italic.ttf"
TEXT_FONT = DEJAVU + "DejaVuSans.ttf"

SS = 4  # supersampling of the JPEG pictures

WHITE = (244, 244, 244)
SILVER = (176, 178, 186)
DIM = (118, 122, 134)
GOLD = (226, 186, 96)


def font(path, size):
    return ImageFont.truetype(path, round(size * SS))


class Music:
    """Music symbols of k1.ttf on one staff. The font's em is 27 px at k = 1; positions in
    FONT.md are given for k = 1 from the cell top, and scale with k."""

    def __init__(self, canvas, top, k):
        self.canvas = canvas
        self.draw = ImageDraw.Draw(canvas)
        self.top = top
        self.k = k
        self.font = ImageFont.truetype(MUSIC_FONT, round(27 * k * SS))

    def glyph(self, x, top, char, fill):
        self.draw.text((x * SS, top * SS), char, font=self.font, fill=fill, anchor="la")

    def line_y(self, index):  # 0 = top line
        return self.top + self.k * (10.45 + 6.7 * index)

    def note_top(self, step):  # step 0 = E4 (bottom line), 2 = G4, -2 = C4
        return self.top + self.k * (37.25 - 3.35 * step - 34)

    def staff(self, x0, x1, fill):
        """Staff segments from x0, cut off at x1 by drawing them into a mask first."""
        mask = Image.new("L", self.canvas.size, 0)
        layer = ImageDraw.Draw(mask)
        x = x0
        while x < x1:
            layer.text((x * SS, self.top * SS), ",", font=self.font, fill=255, anchor="la")
            x += 28 * self.k
        layer.rectangle((0, 0, x0 * SS, mask.height), fill=0)
        layer.rectangle((x1 * SS, 0, mask.width, mask.height), fill=0)
        self.canvas.paste(fill, (0, 0), mask)

    def clef(self, x, fill):
        self.glyph(x, self.top, "a", fill)

    def meter(self, x, upper, lower, fill):
        self.glyph(x, self.top - 15 * self.k, upper, fill)
        self.glyph(x, self.top, lower, fill)

    def bar(self, x, fill):
        self.glyph(x, self.top, "o", fill)

    def final_bar(self, end, fill):
        """A thin and a heavy bar line, the heavy one ending at end (the staff's end)."""
        self.bar(end - 6.5 * self.k, fill)
        for dx in (3.5, 2.5, 1.5):
            self.bar(end - dx * self.k, fill)

    def chord(self, x, steps, fill):
        """Whole notes centred on x, with ledger lines below and above the staff."""
        ledgers = [s for s in range(-2, min(steps) - 1, -2)]
        ledgers += [s for s in range(10, max(steps) + 1, 2)]
        for step in ledgers:
            self.glyph(x - 6.3 * self.k, self.note_top(step), "q", fill)
        for step in steps:
            self.glyph(x - 4.2 * self.k, self.note_top(step), "z", fill)


def vertical_gradient(size, top, bottom):
    width, height = size
    image = Image.new("RGB", size)
    draw = ImageDraw.Draw(image)
    for y in range(height):
        t = y / max(1, height - 1)
        draw.line((0, y, width, y), fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    return image


def gradient_text(canvas, xy, text, text_font, top, bottom, anchor="ma"):
    mask = Image.new("L", canvas.size, 0)
    ImageDraw.Draw(mask).text((xy[0] * SS, xy[1] * SS), text, font=text_font, fill=255,
                              anchor=anchor)
    box = mask.getbbox()
    shade = Image.new("RGB", canvas.size)
    shade.paste(vertical_gradient((box[2] - box[0], box[3] - box[1]), top, bottom), box[:2])
    canvas.paste(shade, (0, 0), mask)


def text(draw, xy, words, text_font, fill, anchor="ma"):
    draw.text((xy[0] * SS, xy[1] * SS), words, font=text_font, fill=fill, anchor=anchor)


def function_label(draw, x, y, letter, figure, size):
    """A function letter with its figure raised beside it ("D" with "7")."""
    text(draw, (x, y), letter, font(LABEL_FONT, size), GOLD)
    if figure:
        width = draw.textlength(letter, font=font(LABEL_FONT, size)) / SS
        text(draw, (x + width / 2, y - size * 0.15), figure, font(LABEL_FONT, size * 0.6), GOLD,
             anchor="la")


# A cadence: chord names above, the chords as whole notes, their functions below.
CADENCE = [("C", "T", "", [-2, 0, 2]), ("F", "S", "", [1, 3, 5]),
           ("G7", "D", "7", [2, 4, 6, 8]), ("C", "T", "", [-2, 0, 2, 5])]


def save_jpeg(canvas, name):
    canvas = canvas.reduce(SS)
    canvas.save(os.path.join(HERE, name), "JPEG", quality=92, subsampling=0, optimize=True)


def splash():
    # 300 x 245 on a black window; the window writes its own line over y 218 ... 231, so
    # the bottom stays empty.
    canvas = Image.new("RGB", (300 * SS, 245 * SS), "black")
    draw = ImageDraw.Draw(canvas)
    gradient_text(canvas, (150, 16), "Korvel", font(TITLE_FONT, 50), (255, 255, 255), SILVER)
    music = Music(canvas, 112 - 1.5 * 10.45, 1.5)
    music.staff(18, 278, SILVER)
    music.clef(20, WHITE)
    music.meter(56, "4", "4", WHITE)
    for i, (name, letter, figure, steps) in enumerate(CADENCE):
        x = 100 + 46 * i
        text(draw, (x, 85), name, font(LABEL_FONT, 13), SILVER)
        music.chord(x, steps, WHITE)
        if i < len(CADENCE) - 1:
            music.bar(x + 23, SILVER)
        function_label(draw, x, 174, letter, figure, 16)
    music.final_bar(278, SILVER)
    save_jpeg(canvas, "splash.jpg")


def about():
    # 278 x 80: a short staff with the closing cadence beside the name.
    canvas = Image.new("RGB", (278 * SS, 80 * SS))
    canvas.paste(vertical_gradient(canvas.size, (22, 26, 40), (4, 4, 8)))
    draw = ImageDraw.Draw(canvas)
    music = Music(canvas, 27 - 10.45, 1.0)
    music.staff(8, 116, SILVER)
    music.clef(9, WHITE)
    for i, (_, letter, figure, steps) in enumerate(CADENCE[2:]):
        x = 52 + 38 * i
        music.chord(x, steps, WHITE)
        function_label(draw, x, 64, letter, figure, 12)
    music.final_bar(116, SILVER)
    gradient_text(canvas, (198, 12), "Korvel", font(TITLE_FONT, 36), (255, 255, 255), SILVER)
    text(draw, (198, 56), "harmony of MIDI files", font(LABEL_FONT, 12), SILVER)
    save_jpeg(canvas, "about.jpg")


# Tool-bar icons, drawn on a 16-unit grid. Strokes of one unit on half units fall on whole
# pixels at 16 px and on pixel pairs at 32 px.
OUTLINE = (46, 52, 54)
BLUE, BLUE_DARK = (52, 101, 164), (32, 74, 135)
GREEN, GREEN_DARK = (78, 154, 6), (46, 92, 4)
TAN, TAN_DARK, TAN_LIGHT = (233, 185, 110), (143, 89, 2), (252, 233, 160)
GREY, GREY_LIGHT = (136, 138, 133), (211, 215, 207)
PAPER = (255, 255, 255)


class Icon:
    def __init__(self, size, oversample=8):
        self.scale = size / 16 * oversample
        self.oversample = oversample
        self.image = Image.new("RGBA", (size * oversample,) * 2, (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.image)

    def at(self, points):
        return [(x * self.scale, y * self.scale) for x, y in points]

    def shape(self, points, fill, outline=None):
        self.draw.polygon(self.at(points), fill=fill)
        if outline:
            self.stroke(points + points[:1], outline)

    def box(self, x0, y0, x1, y1, fill, outline=None):
        self.shape([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], fill, outline)

    def stroke(self, points, fill, width=1.0):
        self.draw.line(self.at(points), fill=fill, width=round(width * self.scale),
                       joint="curve")

    def ellipse(self, cx, cy, rx, ry, angle, fill):
        self.draw.polygon(self.at(ellipse_points(cx, cy, rx, ry, angle)), fill=fill)

    def result(self):
        return self.image.reduce(self.oversample)


def ellipse_points(cx, cy, rx, ry, angle, count=48):
    a = math.radians(angle)
    points = []
    for i in range(count):
        t = 2 * math.pi * i / count
        x, y = rx * math.cos(t), ry * math.sin(t)
        points.append((cx + x * math.cos(a) - y * math.sin(a),
                       cy + x * math.sin(a) + y * math.cos(a)))
    return points


def icon_open(i):
    i.shape([(1.5, 2.5), (6, 2.5), (7.5, 4), (13.5, 4), (13.5, 13.5), (1.5, 13.5)], TAN, TAN_DARK)
    i.shape([(3.5, 7.5), (15.5, 7.5), (13.5, 13.5), (1.5, 13.5)], TAN_LIGHT, TAN_DARK)


def icon_play(i):
    i.shape([(4.5, 2.5), (13, 8), (4.5, 13.5)], GREEN, GREEN_DARK)


def icon_stop(i):  # the Stop command pauses, so it shows the pause bars
    i.box(3.5, 2.5, 6.5, 13.5, BLUE, BLUE_DARK)
    i.box(9.5, 2.5, 12.5, 13.5, BLUE, BLUE_DARK)


def icon_continue(i):
    i.shape([(1.5, 3.5), (8, 8), (1.5, 12.5)], BLUE, BLUE_DARK)
    i.shape([(8, 3.5), (14.5, 8), (8, 12.5)], BLUE, BLUE_DARK)


def icon_staff(i):
    i.box(1.5, 0.5, 14.5, 15.5, PAPER, GREY)
    for y in (4.5, 6.5, 8.5, 10.5, 12.5):
        i.stroke([(2, y), (14, y)], GREY, 0.6)
    i.ellipse(7, 11.5, 2.1, 1.5, -20, OUTLINE)
    i.stroke([(8.7, 11.2), (8.7, 2.5)], OUTLINE, 0.9)
    i.shape([(8.3, 2.5), (9.4, 2.5), (11.8, 5.2), (11.2, 7.8), (10.8, 6), (8.7, 4.8)], OUTLINE)


def icon_track_list(i):
    for y, ticked in ((1.5, True), (6.5, False), (11.5, True)):
        i.box(1.5, y, 5.5, y + 3.5, PAPER, OUTLINE)
        if ticked:
            i.stroke([(2.3, y + 1.7), (3.4, y + 2.8), (5.6, y + 0.2)], GREEN_DARK, 1.2)
        i.box(7.5, y + 1.25, 14.5, y + 2.25, GREY)


def icon_print(i):
    i.box(4.5, 1.5, 11.5, 6.5, PAPER, OUTLINE)
    i.box(1.5, 6.5, 14.5, 11.5, GREY_LIGHT, OUTLINE)
    i.box(12, 8, 13, 9, GREEN)
    i.box(4.5, 9.5, 11.5, 14.5, PAPER, OUTLINE)
    for y in (11.5, 13):
        i.stroke([(6, y), (10, y)], GREY, 0.6)


def icon_save(i):
    i.shape([(1.5, 1.5), (13, 1.5), (14.5, 3), (14.5, 14.5), (1.5, 14.5)], BLUE, BLUE_DARK)
    i.box(4.5, 1.5, 11.5, 6.5, GREY_LIGHT, OUTLINE)
    i.box(9, 2.5, 10.5, 5.5, BLUE_DARK)
    i.box(3.5, 9.5, 12.5, 14.5, PAPER, OUTLINE)


ICONS = {"open": icon_open, "play": icon_play, "stop": icon_stop, "continue": icon_continue,
         "staff": icon_staff, "track-list": icon_track_list, "print": icon_print,
         "save": icon_save}


def tool_icons():
    folder = os.path.join(HERE, "icons")
    os.makedirs(folder, exist_ok=True)
    for name, draw in ICONS.items():
        for size, suffix in ((16, ""), (32, "@2x")):
            icon = Icon(size)
            draw(icon)
            icon.result().save(os.path.join(folder, name + suffix + ".png"), optimize=True)


# The program icon, 256 units square: two chords of three heads, stems up, joined by a beam,
# on a staff over a gold analysis line. One list of shapes makes both the SVG and the PNG.
ICON_BACK = ((38, 52, 92), (12, 16, 32))
ICON_HEAD = (17, 12, -20)  # radii and slant


def icon_shapes():
    shapes = [("rect", (36, y - 2.5, 220, y + 2.5), 0, SILVER) for y in (72, 100, 128, 156, 184)]
    stems = []
    for x, lowest in ((92, 184), (164, 170)):  # on lines, then in the spaces above them
        for step in range(3):
            shapes.append(("ellipse", (x, lowest - 28 * step) + ICON_HEAD, 0, WHITE))
        stems.append(x + 11)
        shapes.append(("rect", (x + 11, 52 - (x - 92) / 6, x + 17, lowest - 2), 0, WHITE))
    a, b = stems[0], stems[1] + 6
    shapes.append(("polygon", ((a, 40), (b, 28), (b, 46), (a, 58)), 0, WHITE))
    shapes.append(("rect", (60, 212, 196, 224), 6, GOLD))
    return shapes


def rgb(colour):
    return "rgb(%d,%d,%d)" % colour


def program_icon_svg():
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        '<defs><linearGradient id="back" x1="0" y1="0" x2="0" y2="1">'
        f'<stop offset="0" stop-color="{rgb(ICON_BACK[0])}"/>'
        f'<stop offset="1" stop-color="{rgb(ICON_BACK[1])}"/></linearGradient></defs>',
        '<rect x="8" y="8" width="240" height="240" rx="44" fill="url(#back)"/>',
    ]
    for kind, v, radius, colour in icon_shapes():
        if kind == "rect":
            parts.append(f'<rect x="{v[0]:g}" y="{v[1]:g}" width="{v[2] - v[0]:g}" '
                         f'height="{v[3] - v[1]:g}" rx="{radius}" fill="{rgb(colour)}"/>')
        elif kind == "ellipse":
            cx, cy, rx, ry, angle = v
            parts.append(f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" '
                         f'transform="rotate({angle} {cx} {cy})" fill="{rgb(colour)}"/>')
        else:
            points = " ".join(f"{x:g},{y:g}" for x, y in v)
            parts.append(f'<polygon points="{points}" fill="{rgb(colour)}"/>')
    parts.append("</svg>")
    with open(os.path.join(HERE, "korvel.svg"), "w") as out:
        out.write("\n".join(parts) + "\n")


def program_icon_png():
    s = 4
    back = vertical_gradient((256 * s, 256 * s), *ICON_BACK)
    mask = Image.new("L", back.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle((8 * s, 8 * s, 248 * s, 248 * s), 44 * s, fill=255)
    image = Image.new("RGBA", back.size, (0, 0, 0, 0))
    image.paste(back, (0, 0), mask)
    draw = ImageDraw.Draw(image)
    for kind, v, radius, colour in icon_shapes():
        if kind == "rect":
            draw.rounded_rectangle([c * s for c in v], radius * s, fill=colour)
        elif kind == "ellipse":
            points = ellipse_points(*v, count=96)
            draw.polygon([(x * s, y * s) for x, y in points], fill=colour)
        else:
            draw.polygon([(x * s, y * s) for x, y in v], fill=colour)
    image.reduce(s).save(os.path.join(HERE, "korvel.png"), optimize=True)


if __name__ == "__main__":
    splash()
    about()
    tool_icons()
    program_icon_svg()
    program_icon_png()
