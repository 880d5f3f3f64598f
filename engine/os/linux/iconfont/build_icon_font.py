# Builds the label atlas's icon font "icomoon" from the SVG outlines next to
# this script: each file "<hex code point>-<name>.svg" becomes that glyph.
# Run by the build: fontforge -lang=py -script build_icon_font.py <svg dir> <out.ttf>
import os
import sys

import fontforge

svg_dir, out_path = sys.argv[1], sys.argv[2]
font = fontforge.font()
font.fontname = "icomoon"
font.familyname = "icomoon"
font.fullname = "icomoon"
font.encoding = "UnicodeFull"
font.em = 1000
font.ascent = 800
font.descent = 200
for name in sorted(os.listdir(svg_dir)):
    if not name.endswith(".svg"):
        continue
    codepoint = int(name.split("-")[0], 16)
    glyph = font.createChar(codepoint, "icon" + name.split("-")[0])
    glyph.importOutlines(os.path.join(svg_dir, name))
    glyph.correctDirection()
    glyph.transform((1, 0, 0, 1, 0, -150))
    glyph.width = 1000
space = font.createChar(0x20, "space")
space.width = 300
font.generate(out_path)
