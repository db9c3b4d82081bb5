#!/usr/bin/env python3
# Draws the main window's fallback pictures (used when the desktop's icon
# theme has none) as 32x32 PNGs into client/shell/icons. Shapes are drawn at
# four times the size and averaged down, so edges come out smooth.
import math, os, struct, sys, zlib

S = 32
K = 4
N = S * K

def canvas():
    return [[(0, 0, 0, 0)] * N for _ in range(N)]

def put(c, x, y, col):
    if 0 <= x < N and 0 <= y < N:
        c[y][x] = col

def rect(c, x0, y0, x1, y1, col):
    for y in range(int(y0 * K), int(y1 * K)):
        for x in range(int(x0 * K), int(x1 * K)):
            put(c, x, y, col)

def disc(c, cx, cy, r, col, inner=0.0):
    for y in range(int((cy - r) * K), int((cy + r) * K) + 1):
        for x in range(int((cx - r) * K), int((cx + r) * K) + 1):
            d = math.hypot(x / K - cx, y / K - cy)
            if inner <= d <= r:
                put(c, x, y, col)

def line(c, x0, y0, x1, y1, w, col):
    length = math.hypot(x1 - x0, y1 - y0)
    steps = max(1, int(length * K * 2))
    for i in range(steps + 1):
        t = i / steps
        disc(c, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, w / 2, col)

def poly(c, pts, col):
    ys = [p[1] for p in pts]
    for y in range(int(min(ys) * K), int(max(ys) * K) + 1):
        fy = (y + 0.5) / K
        xs = []
        for i in range(len(pts)):
            (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
            if (ay <= fy < by) or (by <= fy < ay):
                xs.append(ax + (fy - ay) * (bx - ax) / (by - ay))
        xs.sort()
        for a, b in zip(xs[0::2], xs[1::2]):
            for x in range(int(a * K), int(b * K)):
                put(c, x, y, col)

def save(c, path):
    rows = []
    for y in range(S):
        row = bytearray([0])
        for x in range(S):
            acc = [0, 0, 0, 0]
            for dy in range(K):
                for dx in range(K):
                    r, g, b, a = c[y * K + dy][x * K + dx]
                    acc[0] += r * a; acc[1] += g * a; acc[2] += b * a; acc[3] += a
            a = acc[3]
            if a:
                row += bytes([acc[0] // a, acc[1] // a, acc[2] // a, a // (K * K)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", S, S, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", raw) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)

DARK = (60, 60, 70, 255)
WHITE = (255, 255, 255, 255)
BLUE = (40, 110, 200, 255)

def folder():
    c = canvas()
    poly(c, [(3, 8), (12, 8), (14, 11), (29, 11), (29, 26), (3, 26)], (200, 150, 40, 255))
    poly(c, [(3, 13), (29, 13), (29, 26), (3, 26)], (240, 190, 70, 255))
    return c

def exit_():
    c = canvas()
    rect(c, 5, 4, 19, 28, (120, 80, 50, 255))
    rect(c, 7, 6, 17, 26, (170, 120, 80, 255))
    line(c, 15, 16, 28, 16, 3, (200, 40, 40, 255))
    poly(c, [(24, 10), (30, 16), (24, 22)], (200, 40, 40, 255))
    return c

def query():
    c = canvas()
    disc(c, 13, 13, 9, DARK, 6.5)
    disc(c, 13, 13, 6.5, (200, 225, 250, 255))
    line(c, 19.5, 19.5, 27, 27, 4, DARK)
    return c

def item():
    c = canvas()
    poly(c, [(7, 3), (20, 3), (26, 9), (26, 29), (7, 29)], BLUE)
    poly(c, [(8.5, 4.5), (19.5, 4.5), (24.5, 9.5), (24.5, 27.5), (8.5, 27.5)], WHITE)
    for y in (12, 16, 20, 24):
        line(c, 11, y, 22, y, 1.5, (120, 140, 170, 255))
    return c

def users():
    c = canvas()
    disc(c, 21, 10, 4.5, (90, 130, 180, 255))
    poly(c, [(14, 27), (15, 18), (27, 18), (29, 27)], (90, 130, 180, 255))
    disc(c, 12, 11, 5, BLUE)
    poly(c, [(3, 29), (4, 19), (20, 19), (21, 29)], BLUE)
    return c

def font():
    c = canvas()
    line(c, 6, 28, 16, 4, 3.5, DARK)
    line(c, 16, 4, 26, 28, 3.5, DARK)
    line(c, 10, 19, 22, 19, 3, DARK)
    return c

def envelope(glow):
    c = canvas()
    if glow:
        disc(c, 16, 16, 15, (250, 210, 60, 90 * glow))
    rect(c, 4, 9, 28, 25, (90, 100, 120, 255))
    rect(c, 5, 10, 27, 24, (255, 255, 255, 255) if not glow else (255, 245, 200, 255))
    line(c, 5, 10, 16, 18, 1.5, (90, 100, 120, 255))
    line(c, 27, 10, 16, 18, 1.5, (90, 100, 120, 255))
    if glow:
        disc(c, 25, 9, 4, (220, 50, 40, 255))
    return c

def program():
    c = canvas()
    poly(c, [(4, 2), (28, 2), (30, 4), (30, 28), (28, 30), (4, 30), (2, 28), (2, 4)], BLUE)
    line(c, 9, 9, 23, 9, 3.5, WHITE)
    line(c, 23, 9, 9, 23, 3.5, WHITE)
    line(c, 9, 23, 23, 23, 3.5, WHITE)
    return c

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "client", "shell", "icons")
os.makedirs(out, exist_ok=True)
for name, draw in [("folder", folder), ("exit", exit_), ("query", query), ("item", item), ("users", users),
                   ("font", font), ("job0", lambda: envelope(0)), ("job1", lambda: envelope(1)),
                   ("job2", lambda: envelope(2)), ("program", program)]:
    save(draw(), os.path.join(out, name + ".png"))
