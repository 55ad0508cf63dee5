#!/usr/bin/python3
"""Build data/k1.ttf, the music-symbol font "Korvel" that the staff pages are drawn with.

Run with Debian's /usr/bin/python3; needs the packages python3-fonttools and
lilypond-fonts (the glyph outlines are taken from LilyPond's music font, which is
under the SIL Open Font License; see k1-LICENSE.txt).

    /usr/bin/python3 data/make-k1-font.py [source.otf] [output.ttf]

Geometry. The pages are drawn at 20 points on a 96-dpi device, i.e. a 27-pixel em
(Qt and GDI both round the pixel size).  The font has 2700 units per em, so one page
pixel is 100 font units.  Text is placed by the top-left corner of its character
cell; the cell top is the baseline minus the ascent.  Every vertical position below
is written as "pixels below the cell top" (ty) and turned into font units by
Y = (ASCENT_PX - ty) * 100.

  - A note head's centre lies 34 px below the cell top.  ASCENT_PX is 36, so the head
    centre sits 2 px under the baseline; that keeps it within a few hundredths of a
    pixel of 34 even where a renderer uses the unrounded 26.67-pixel em.
  - A staff step is 3.35 px, a staff space 6.7 px.  The five lines of the staff
    segment "," lie at ty = 10.45 + 6.7 i, the evenly spaced lines that best fit the
    head centres of E4 G4 B4 D5 F5 (the drawing places those heads at cell tops
    rowY + 3, -3, -10, -17, -24, so their centres are at rowY + 37, 31, 24, 17, 10).
  - The ledger line "q" crosses the head drawn at the same cell top (ty = 34).
  - Stems stand at the head's right edge (x = 8, e = 7 for the hollow heads) when up
    and at its left edge (x = 0) when down, where the drawn chord lines and beam stems
    of the page meet them.
"""

import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.reverseContourPen import ReverseContourPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import ttProgram

SOURCE = "/usr/share/lilypond/2.24.1/fonts/otf/emmentaler-20.otf"

UPM = 2700            # 27 px em at 20 pt / 96 dpi -> 100 units per pixel
PX = 100              # font units per page pixel
ASCENT_PX = 36
DESCENT_PX = 36
HEAD_TY = 34.0        # head centre below the cell top
SPACE = 6.7           # staff space in pixels
STAFF_TOP_TY = 10.45  # top staff line below the cell top
LINE = 1.0            # thickness of staff lines, ledger lines, bar lines, stems
SRC_SPACE = 250.0     # staff space of the source font in its own units
SCALE = SPACE * PX / SRC_SPACE   # source units -> our units (2.68)


def Y(ty):
    """Font-unit y of a point ty pixels below the cell top."""
    return (ASCENT_PX - ty) * PX


class Glyph:
    """Collects contours (in our units, y up) for one glyph."""

    def __init__(self, src_glyphset):
        self.src = src_glyphset
        self.parts = []   # callables drawing into a pen

    def rect(self, x0, y0, x1, y1):
        """Filled rectangle, corners in page pixels (x) and font units (y)."""
        xa, xb = x0 * PX, x1 * PX
        ya, yb = min(y0, y1), max(y0, y1)

        def draw(pen):
            # clockwise, the TrueType direction for filled contours
            pen.moveTo((xa, ya))
            pen.lineTo((xa, yb))
            pen.lineTo((xb, yb))
            pen.lineTo((xb, ya))
            pen.closePath()
        self.parts.append(draw)

    def src_glyph(self, name, left_px=None, centre_px=None, right_px=None,
                  y_origin=0.0, width_px=None, scale=SCALE):
        """Source glyph scaled by `scale`, its origin moved to y_origin (font units).

        The ink is placed horizontally by its left edge, right edge or centre (page
        pixels); width_px, when given, squeezes the ink horizontally to that width.
        """
        g = self.src[name]
        bp = BoundsPen(self.src)
        g.draw(bp)
        xmin, ymin, xmax, ymax = bp.bounds
        sx = scale
        if width_px is not None:
            sx = width_px * PX / (xmax - xmin)
        w = (xmax - xmin) * sx
        if left_px is not None:
            left = left_px * PX
        elif right_px is not None:
            left = right_px * PX - w
        else:
            left = centre_px * PX - w / 2
        dx = left - xmin * sx

        def draw(pen):
            tp = TransformPen(pen, (sx, 0, 0, scale, dx, y_origin))
            # the source outlines run counter-clockwise; reverse them to clockwise
            g.draw(ReverseContourPen(tp))
        self.parts.append(draw)

    def build(self):
        pen = TTGlyphPen(None)
        q = Cu2QuPen(pen, max_err=2.0, reverse_direction=False)
        for draw in self.parts:
            draw(q)
        return pen.glyph()


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    out = sys.argv[2] if len(sys.argv) > 2 else "data/k1.ttf"
    src = TTFont(source)
    gs = src.getGlyphSet()

    glyphs = {}     # glyph name -> Glyph
    advance = {}    # glyph name -> advance in pixels
    cmap = {}       # code point -> glyph name

    def new(name, char, adv_px):
        g = Glyph(gs)
        glyphs[name] = g
        advance[name] = adv_px
        if char is not None:
            cmap[ord(char)] = name
        return g

    head_y = Y(HEAD_TY)
    half = LINE / 2 * PX

    new(".notdef", None, 9).rect(1, Y(40), 8, Y(28))
    new("space", " ", 2)

    # Staff segment: five lines; 27 segments from x = 10 run to x = 766, past the
    # right limit of the systems and past the page's right edge, so every closing
    # bar line stands on the staff.  The lines overlap the next segment slightly.
    g = new("staff", ",", 28)
    for i in range(5):
        yc = Y(STAFF_TOP_TY + SPACE * i)
        g.rect(-0.2, yc - half, 28.2, yc + half)

    # Bar line over one staff: from the top line to the bottom line, in pixel column 0.
    g = new("barline", "o", 3)
    g.rect(0, Y(STAFF_TOP_TY) + half, LINE, Y(STAFF_TOP_TY + 4 * SPACE) - half)

    # Ledger line crossing a head drawn at the same cell top; drawn 2 px left of the
    # head, it stands out about 2 px on either side of a filled head.  It is a little
    # thicker than the staff lines, as its centre falls on a pixel edge.
    g = new("ledger", "q", 13)
    g.rect(0, head_y - 0.6 * PX, 12.6, head_y + 0.6 * PX)

    # Clefs.  The treble clef curls round the G line; the bass clef is drawn 4 px
    # higher than the staff, its dots round the F line (second line from the top).
    g_line = STAFF_TOP_TY + 3 * SPACE
    new("clefG", "a", 20).src_glyph("clefs.G", left_px=1, y_origin=Y(g_line))
    f_line = STAFF_TOP_TY + 1 * SPACE + 4
    new("clefF", "s", 20).src_glyph("clefs.F", left_px=1, y_origin=Y(f_line))

    # Accidentals.  Each is drawn at its own offset from the note's cell top
    # (sharp +7, natural +6, double sharp 0, flat and double flat +1) and at
    # x0 - 6 (double sharp x0 - 7, double flat x0 - 12); the ink ends about 1 px
    # before the head.  The same glyphs make the key signatures, 7 px apart.
    new("sharp", "j", 7).src_glyph("accidentals.sharp", left_px=-1.0, width_px=6.0,
                                   y_origin=Y(HEAD_TY - 6.6))
    new("natural", "'", 6).src_glyph("accidentals.natural", left_px=-0.5,
                                     y_origin=Y(HEAD_TY - 6.0))
    new("flat", "l", 7).src_glyph("accidentals.flat", left_px=-0.2, width_px=5.2,
                                  y_origin=Y(HEAD_TY - 1.4))
    new("doublesharp", "k", 7).src_glyph("accidentals.doublesharp", left_px=0.3,
                                         width_px=5.5, y_origin=Y(HEAD_TY))
    new("doubleflat", ";", 12).src_glyph("accidentals.flatflat", left_px=0.6,
                                         width_px=10.4, y_origin=Y(HEAD_TY - 1.0))

    # Digits: meter numbers at 20 points fill half the staff.  The numerator is drawn
    # 15 px above the denominator, so the 13.4-px digits stand 0.8 px outside the
    # ideal halves on either side, with a 1.6-px gap at the middle line.
    digit_bottom = 38.05
    for d, name in enumerate(["zero", "one", "two", "three", "four",
                              "five", "six", "seven", "eight", "nine"]):
        new("digit" + str(d), str(d), 10).src_glyph(name, centre_px=5.0,
                                                    y_origin=Y(digit_bottom))

    # Note heads.  Filled head: x from -0.3 to 8.7, so that 1-px stem lines drawn at
    # x = 0 and x = 8 meet its edges whether they are rasterised on the pixel centre
    # (antialiased, [x - 0.5, x + 0.5]) or to its right (aliased, [x, x + 1]).
    # Hollow head: squeezed to end at 7.75, where the stem of a half note stands
    # (x = 7).  Whole note: centred on the filled head.
    FILLED_L, FILLED_R = -0.3, 8.7
    HOLLOW_L, HOLLOW_R = -0.3, 7.75

    def filled(g):
        g.src_glyph("noteheads.s2", left_px=FILLED_L, width_px=FILLED_R - FILLED_L,
                    y_origin=head_y)

    def hollow(g):
        g.src_glyph("noteheads.s1", left_px=HOLLOW_L, width_px=HOLLOW_R - HOLLOW_L,
                    y_origin=head_y)

    filled(new("headFilled", "Q", 9))
    hollow(new("headHollow", "W", 9))
    new("whole", "z", 9).src_glyph("noteheads.s0", centre_px=4.2, width_px=11.0,
                                   y_origin=head_y)
    new("unknown", "p", 9).src_glyph("noteheads.s2cross", left_px=FILLED_L,
                                     width_px=FILLED_R - FILLED_L, y_origin=head_y)

    # Notes with stems and flags.  Stem lengths in staff spaces by flag count.
    stem_len = {0: 3.5, 1: 3.5, 2: 3.75, 3: 4.5, 4: 5.25}
    ups = "xcvbnm"
    downs = "wertyu"
    for i in range(6):
        flags = max(0, i - 1)          # half, quarter: 0; eighth: 1 ... 64th: 4
        length = stem_len[flags] * SPACE * PX
        # stem up at the head's right edge
        g = new("up%d" % i, ups[i], 9)
        if i == 0:
            hollow(g)
            sx = HOLLOW_R - LINE
        else:
            filled(g)
            sx = FILLED_R - LINE
        top = head_y + length
        g.rect(sx, head_y, sx + LINE, top)
        if flags:
            g.src_glyph("flags.u%d" % (flags + 2), left_px=sx - 0.05, y_origin=top)
        # stem down at the head's left edge
        g = new("down%d" % i, downs[i], 9)
        if i == 0:
            hollow(g)
        else:
            filled(g)
        sx = FILLED_L
        bottom = head_y - length
        g.rect(sx, bottom, sx + LINE, head_y)
        if flags:
            g.src_glyph("flags.d%d" % (flags + 2), left_px=sx - 0.05, y_origin=bottom)

    # Rests, drawn at rowY - 5: the staff lines then lie 5 px lower in the cell.
    def rest_line(i):
        return Y(STAFF_TOP_TY + 5 + SPACE * i)
    new("rest0", "Z", 9).src_glyph("rests.0", centre_px=4.2, y_origin=rest_line(1))
    new("rest1", "X", 9).src_glyph("rests.1", centre_px=4.2, y_origin=rest_line(2))
    for i, ch in enumerate("CVBNM"):
        new("rest%d" % (i + 2), ch, 9).src_glyph("rests.%d" % (i + 2), centre_px=4.2,
                                                 y_origin=rest_line(2))

    # Augmentation dot, after a blank: 2.5 px past the head, a little above its
    # centre so that it clears a staff line through the head.
    new("dot", ".", 4).src_glyph("dots.dot", left_px=0.5, y_origin=head_y + 160,
                                 scale=SCALE * 2.6 / 3.0)

    # ---- assemble the font
    order = list(glyphs)
    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    built = {n: glyphs[n].build() for n in order}
    fb.setupGlyf(built)
    glyf = fb.font["glyf"]
    metrics = {}
    for n in order:
        gl = glyf[n]
        gl.recalcBounds(glyf)
        lsb = gl.xMin if gl.numberOfContours else 0
        metrics[n] = (int(round(advance[n] * PX)), lsb)
    fb.setupHorizontalMetrics(metrics)
    asc, desc = ASCENT_PX * PX, DESCENT_PX * PX
    fb.setupHorizontalHeader(ascent=asc, descent=-desc, lineGap=0)
    fb.setupNameTable({
        "copyright": "Copyright (c) 1996-2017 The LilyPond authors (lilypond.org); "
                     "outlines adapted for Korvel. Licensed under the SIL Open Font "
                     "License 1.1.",
        "familyName": "Korvel",
        "styleName": "Regular",
        "uniqueFontIdentifier": "Korvel Regular 1.0",
        "fullName": "Korvel",
        "psName": "Korvel",
        "version": "Version 1.000",
        "licenseDescription": "This Font Software is licensed under the SIL Open Font "
                              "License, Version 1.1.",
        "licenseInfoURL": "https://openfontlicense.org",
    })
    fb.setupOS2(
        version=4,
        sTypoAscender=asc, sTypoDescender=-desc, sTypoLineGap=0,
        usWinAscent=asc, usWinDescent=desc,
        fsSelection=(1 << 6) | (1 << 7),     # REGULAR, USE_TYPO_METRICS
        achVendID="KRVL", usWeightClass=400, fsType=0,
        ulCodePageRange1=1, ulUnicodeRange1=1,
        sxHeight=1340, sCapHeight=1340,
    )
    fb.setupPost(keepGlyphNames=True)
    fb.setupMaxp()
    # A do-nothing control program: the font carries no hints, and its presence keeps
    # FreeType from auto-hinting (which would snap the staff lines to the pixel grid
    # and upset their 6.7-px spacing).
    prep = newTable("prep")
    prep.program = ttProgram.Program()
    prep.program.fromAssembly(["PUSHB[ ]", "0", "POP[ ]"])
    fb.font["prep"] = prep
    gasp = newTable("gasp")
    gasp.gaspRange = {0xFFFF: 0x000A}      # smooth, no grid-fitting, at every size
    gasp.version = 1
    fb.font["gasp"] = gasp
    fb.font["head"].flags |= 1 << 3        # integer pixel scaling
    fb.font["maxp"].maxStackElements = 16
    fb.save(out)
    print("wrote", out)


if __name__ == "__main__":
    main()
