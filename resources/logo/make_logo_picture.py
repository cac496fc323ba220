#!/usr/bin/env python3
"""Draws the logo picture of the start-up box (312 x 191, monochrome) and writes it as the
bitmap resource of logo_picture.lvr: the device-dependent bitmap layout (WORD type 0, width,
height, bytes per row; BYTE planes 1, bits per pixel 1; DWORD 0) and the rows, top first,
1 = white. Run it again after changing the drawing; the build only reads the .lvr."""
import math

W, H = 312, 191
ink = [[False] * W for _ in range(H)]

def dot(x, y):
    if 0 <= x < W and 0 <= y < H:
        ink[y][x] = True

def disc(cx, cy, r):
    for y in range(int(cy - r), int(cy + r) + 1):
        for x in range(int(cx - r), int(cx + r) + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                dot(x, y)

def line(x0, y0, x1, y1, width):
    steps = int(max(abs(x1 - x0), abs(y1 - y0))) * 2 + 1
    for i in range(steps + 1):
        t = i / steps
        disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2)

def box(x0, y0, x1, y1):
    for y in range(y0, y1):
        for x in range(x0, x1):
            dot(x, y)

# A weather vane over a hill: the pole, the arrow with its feathered tail, the cross of the
# four winds, and the ground line; a big initial L stands on the left.
line(200, 40, 200, 168, 5)                      # pole
line(130, 52, 276, 52, 5)                       # arrow shaft
for k in range(3):                              # arrow head
    line(276 - k * 2, 52, 256, 40 + k, 3)
    line(276 - k * 2, 52, 256, 64 - k, 3)
for k in range(4):                              # tail feathers
    x = 134 + k * 9
    line(x, 52, x - 12, 36, 3)
    line(x, 52, x - 12, 68, 3)
line(168, 100, 232, 100, 4)                     # the winds' cross
line(200, 76, 200, 124, 4)
disc(200, 100, 8)
for cx, cy, letter in ((160, 100, 'W'), (240, 100, 'E')):
    disc(cx, cy, 4)
disc(200, 40, 7)                                # knob at the top
for x in range(0, W):                           # hill
    y = 168 + int(10 * math.cos((x - 200) / 60.0))
    for yy in range(min(y, 190), 190):
        if (x + yy) % 3 == 0 or yy > 182:
            dot(x, yy)
box(24, 24, 48, 150)                            # the initial L
box(24, 126, 104, 150)
line(24, 24, 60, 24, 2)

row_bytes = ((W + 15) // 16) * 2
rows = []
for y in range(H):
    data = bytearray(row_bytes)
    for x in range(W):
        if not ink[y][x]:
            data[x // 8] |= 0x80 >> (x % 8)
    for x in range(W, row_bytes * 8):
        data[x // 8] |= 0x80 >> (x % 8)
    rows.append(data)

with open('logo_picture.lvr', 'w') as out:
    out.write('# The logo picture of the start-up box: bitmap 1, 312 x 191, monochrome.\n')
    out.write('# Made by make_logo_picture.py (a weather vane over a hill and an initial L).\n')
    out.write('data bitmap 1\n')
    out.write('    word 0 %d %d %d\n' % (W, H, row_bytes))
    out.write('    byte 1 1\n')
    out.write('    dword 0\n')
    for data in rows:
        out.write('    byte ' + ' '.join('0x%02X' % b for b in data) + '\n')
    out.write('end\n')
