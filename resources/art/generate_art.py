#!/usr/bin/env python3
"""Draws the launcher's artwork: background.png and logo.png.

background.png (910 x 512): a night sky over a mountain range - deep blue-violet gradient, a
violet nebula, an aurora ribbon, stars, a glow on the horizon, two mountain ranges with a ruined
tower and a citadel, and a vignette. The window shows only the top-left 340 x 410 pixels, so the
areas under the window's texts are kept calm and dark.

logo.png (65 x 65): a "Q" emblem - a cyan-to-blue ring cut by a gold blade, a crystal in its
centre and a soft glow, on a transparent ground.

Standard library only and deterministic (fixed seeds, no timestamps): the same run gives the
same bytes. The build embeds the committed PNGs; after changing this script, regenerate with

    python3 resources/art/generate_art.py resources/art

and commit the script together with both PNGs.
"""

import math
import os
import random
import struct
import sys
import zlib

BACKGROUND_SIZE = (910, 512)
LOGO_SIZE = 65

# Where the window draws over the background (x0, y0, x1, y1): title, status line, progress
# bar, version label, logo. Stars stay faint there so that the texts read cleanly.
QUIET_AREAS = [
    (40, 60, 300, 104),
    (30, 272, 310, 327),
    (220, 388, 340, 410),
    (128, 112, 210, 192),
]


# --- PNG output ------------------------------------------------------------------------------


def write_png(path, width, height, rgba):
    """Writes 8-bit RGBA pixels (a bytes object, rows top to bottom) as a PNG file."""
    stride = width * 4
    raw = bytearray()
    # No filter and no compression: the launcher decodes the pictures at every start, before its
    # window can paint, and stored rows decode several times faster than deflated ones.
    for y in range(height):
        raw.append(0)
        raw.extend(rgba[y * stride:(y + 1) * stride])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
           chunk(b"IDAT", zlib.compress(bytes(raw), 0)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


# --- Small maths helpers ---------------------------------------------------------------------


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def smoothstep(e0, e1, v):
    t = clamp((v - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def gradient(stops, t):
    """Colour at `t` along a list of (position, colour) stops."""
    if t <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return mix(c0, c1, smoothstep(0.0, 1.0, (t - p0) / (p1 - p0)))
    return stops[-1][1]


class ValueNoise:
    """Smooth 2D value noise on an integer lattice, from a seeded table."""

    def __init__(self, seed):
        rng = random.Random(seed)
        self.perm = list(range(256))
        rng.shuffle(self.perm)
        self.perm += self.perm
        self.values = [rng.random() for _ in range(256)]

    def _at(self, ix, iy):
        return self.values[self.perm[self.perm[ix & 255] + (iy & 255)]]

    def noise(self, x, y):
        ix, iy = math.floor(x), math.floor(y)
        fx, fy = x - ix, y - iy
        sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        a, b = self._at(ix, iy), self._at(ix + 1, iy)
        c, d = self._at(ix, iy + 1), self._at(ix + 1, iy + 1)
        top = a + (b - a) * sx
        return top + (c + (d - c) * sx - top) * sy

    def fbm(self, x, y, octaves):
        total, amplitude, norm = 0.0, 1.0, 0.0
        for _ in range(octaves):
            total += self.noise(x, y) * amplitude
            norm += amplitude
            amplitude *= 0.5
            x, y = x * 2.03 + 17.1, y * 2.03 + 5.3
        return total / norm


def coarse_field(width, height, step, function):
    """Samples `function(x, y)` every `step` pixels and returns a bilinear lookup over it."""
    cols, rows = width // step + 2, height // step + 2
    grid = [[function(i * step, j * step) for i in range(cols)] for j in range(rows)]

    def lookup(x, y):
        gx, gy = x / step, y / step
        i, j = int(gx), int(gy)
        fx, fy = gx - i, gy - j
        r0, r1 = grid[j], grid[j + 1]
        top = r0[i] + (r0[i + 1] - r0[i]) * fx
        return top + (r1[i] + (r1[i + 1] - r1[i]) * fx - top) * fy

    return lookup


def ridge_line(width, samples, seed, base, shape, roughness):
    """Height of a mountain ridge (a y value) at `samples` sub-steps per pixel."""
    noise = ValueNoise(seed)
    heights = []
    for k in range(width * samples + samples):
        x = k / samples
        jag = noise.fbm(x / 38.0, 0.5, 5) - 0.5
        sharp = abs(noise.fbm(x / 95.0, 3.5, 3) - 0.5) * 2.0  # ridged peaks
        lift = shape(x)
        # Higher ground is more broken.
        rough = roughness * (1.0 + max(0.0, lift) / 90.0)
        heights.append(base(x) - lift - jag * rough - sharp * rough * 0.8)
    return heights


def point_in_polygon(px, py, polygon):
    inside = False
    n = len(polygon)
    for i in range(n):
        x0, y0 = polygon[i]
        x1, y1 = polygon[(i + 1) % n]
        if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


def polygon_coverage(polygons, width, height, samples=4):
    """Antialiased coverage of a set of polygons, as {(x, y): 0..1} for touched pixels."""
    coverage = {}
    for polygon in polygons:
        xs = [p[0] for p in polygon]
        ys = [p[1] for p in polygon]
        for y in range(max(0, int(min(ys))), min(height, int(max(ys)) + 2)):
            for x in range(max(0, int(min(xs))), min(width, int(max(xs)) + 2)):
                hits = 0
                for sy in range(samples):
                    for sx in range(samples):
                        if point_in_polygon(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples,
                                            polygon):
                            hits += 1
                if hits:
                    key = (x, y)
                    coverage[key] = min(1.0, coverage.get(key, 0.0) + hits / samples**2)
    return coverage


# --- Background ------------------------------------------------------------------------------


def ruined_tower(x, ground, height, width):
    """A broken tower: tapered walls, a jagged top, a crumbled corner."""
    h = height
    return [
        (x - width * 0.62, ground + 8), (x - width * 0.55, ground - h * 0.55),
        (x - width * 0.5, ground - h * 0.86), (x - width * 0.25, ground - h * 0.92),
        (x - width * 0.12, ground - h), (x + width * 0.05, ground - h * 0.9),
        (x + width * 0.2, ground - h * 0.95), (x + width * 0.42, ground - h * 0.74),
        (x + width * 0.5, ground - h * 0.62), (x + width * 0.56, ground - h * 0.3),
        (x + width * 0.62, ground + 8),
    ]


def broken_arch(x, ground, span, height):
    """Two pillars of a fallen arch, one still carrying a stub of the vault."""
    p = span * 0.18
    left = [(x, ground + 6), (x, ground - height), (x + p * 0.5, ground - height * 1.08),
            (x + p + span * 0.28, ground - height * 1.02),
            (x + p + span * 0.3, ground - height * 0.9), (x + p, ground - height * 0.82),
            (x + p, ground + 6)]
    right = [(x + span - p, ground + 6), (x + span - p, ground - height * 0.62),
             (x + span - p * 0.4, ground - height * 0.7), (x + span, ground - height * 0.58),
             (x + span, ground + 6)]
    return [left, right]


def citadel(x, ground):
    """A ruined hilltop citadel: a keep with a spire and broken curtain walls."""
    shapes = [
        [(x - 58, ground + 40), (x - 58, ground - 22), (x - 50, ground - 24), (x - 46, ground - 19),
         (x - 38, ground - 26), (x - 30, ground - 21), (x - 22, ground - 28),
         (x - 22, ground + 40)],
        [(x - 24, ground + 40), (x - 24, ground - 58), (x - 20, ground - 62), (x - 16, ground - 58),
         (x - 12, ground - 63), (x - 8, ground - 58), (x - 8, ground + 40)],
        [(x - 9, ground + 40), (x - 9, ground - 44), (x, ground - 48), (x + 2, ground - 92),
         (x + 4, ground - 48), (x + 13, ground - 44), (x + 13, ground + 40)],
        [(x + 12, ground + 40), (x + 12, ground - 30), (x + 26, ground - 33), (x + 30, ground - 25),
         (x + 40, ground - 27), (x + 47, ground - 14), (x + 55, ground - 16),
         (x + 60, ground + 40)],
    ]
    return shapes


def star_field(width, height, seed):
    """Additive star light per pixel, as three lists of floats (0..255 scale)."""
    rng = random.Random(seed)
    r = [0.0] * (width * height)
    g = [0.0] * (width * height)
    b = [0.0] * (width * height)
    tints = [(1.0, 1.0, 1.0), (0.78, 0.86, 1.0), (1.0, 0.92, 0.8), (0.85, 0.8, 1.0)]
    for _ in range(1500):
        x = rng.uniform(0, width)
        y = rng.uniform(0, height * 0.78)
        brightness = rng.random() ** 5.0
        # Fewer and fainter stars low in the sky, where the haze thickens.
        if rng.random() < y / (height * 0.8):
            continue
        strength = 40 + 200 * brightness
        if any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in QUIET_AREAS):
            strength *= 0.3
        tint = tints[rng.randrange(len(tints))]
        sigma = 0.45 + 0.55 * brightness
        radius = 1 if brightness < 0.5 else 3
        for py in range(int(y) - radius, int(y) + radius + 1):
            for px in range(int(x) - radius, int(x) + radius + 1):
                if not (0 <= px < width and 0 <= py < height):
                    continue
                dx, dy = px + 0.5 - x, py + 0.5 - y
                d2 = dx * dx + dy * dy
                light = math.exp(-d2 / (2 * sigma * sigma))
                if brightness > 0.6:
                    # The brightest few get short diffraction spikes.
                    light += 0.35 * math.exp(-abs(dx) * 1.6 - dy * dy * 6.0)
                    light += 0.35 * math.exp(-abs(dy) * 1.6 - dx * dx * 6.0)
                i = py * width + px
                r[i] += strength * light * tint[0]
                g[i] += strength * light * tint[1]
                b[i] += strength * light * tint[2]
    return r, g, b


def aurora_curve(x):
    """The lower edge of the aurora ribbon, as a y value."""
    return 200 - 0.08 * x + 38 * math.sin(x / 110.0 + 0.3) + 8 * math.sin(x / 37.0 + 1.3)


def range_coverage(ridge, extra, samples, x, y):
    """How much of pixel (x, y) a mountain range covers, the ridge's mean height over the
    pixel's samples, and the coverage of the buildings standing on it."""
    cov = 0.0
    top = 0.0
    for s in range(samples):
        h = ridge[x * samples + s]
        cov += clamp(y + 1 - h)
        top += h
    top /= samples
    building = extra.get((x, y), 0.0)
    return max(cov / samples, building), top, building


def draw_background(width, height):
    nebula_noise = ValueNoise(7)
    ray_noise = ValueNoise(11)

    nebula = coarse_field(width, height, 4,
                          lambda x, y: nebula_noise.fbm(x / 170.0, y / 140.0, 5))
    nebula_detail = coarse_field(width, height, 2,
                                 lambda x, y: nebula_noise.fbm(x / 40.0 + 9.0, y / 40.0, 3))
    rays = [ray_noise.fbm(x / 5.0, 0.3, 3) for x in range(width + 1)]
    ray_drift = [ray_noise.fbm(x / 70.0, 4.1, 2) for x in range(width + 1)]
    curtain = [smoothstep(0.3, 0.72, ray_noise.fbm(x / 90.0, 8.7, 3)) for x in range(width + 1)]
    hue = coarse_field(width, height, 4,
                       lambda x, y: nebula_noise.fbm(x / 260.0 + 31.0, y / 200.0, 3))
    curve = [aurora_curve(x) for x in range(width + 1)]

    samples = 4
    far = ridge_line(width, samples, 21,
                     lambda x: 362 - 0.05 * x,
                     lambda x: 70 * math.exp(-((x - 640) / 150.0) ** 2) +
                     36 * math.exp(-((x - 335) / 45.0) ** 2) +
                     30 * math.exp(-((x - 860) / 90.0) ** 2),
                     24)
    near = ridge_line(width, samples, 33,
                      lambda x: 396,
                      lambda x: -6 * math.exp(-((x - 200) / 120.0) ** 2) +
                      16 * math.exp(-(x / 60.0) ** 2) +
                      150 * smoothstep(300, 620, x) * (1 - 0.55 * smoothstep(700, 910, x)) +
                      30 * math.exp(-((x - 430) / 50.0) ** 2),
                      26)

    def ridge_at(heights, x):
        return heights[int(x * samples)]

    tower_ground = ridge_at(far, 56) + 2
    arch_ground = ridge_at(far, 84) + 2
    far_shapes = [ruined_tower(56, tower_ground, 38, 12)] + broken_arch(76, arch_ground, 26, 15)
    # The citadel crowns the massif's highest point.
    citadel_x = min(range(600, 740),
                    key=lambda x: sum(ridge_at(near, x + k) for k in range(-50, 51, 5)))
    near_shapes = citadel(citadel_x, ridge_at(near, citadel_x) + 3)
    far_extra = polygon_coverage(far_shapes, width, height)
    near_extra = polygon_coverage(near_shapes, width, height)
    # Lit windows: a faint warm glint in the tower and two in the citadel.
    citadel_ground = ridge_at(near, citadel_x)
    lights = [(56.5, tower_ground - 24, 1.0), (citadel_x + 2.5, citadel_ground - 40, 1.3),
              (citadel_x - 15.5, citadel_ground - 45, 0.8)]

    stars_r, stars_g, stars_b = star_field(width, height, 5)

    sky_stops = [
        (0.0, (4.0, 5.0, 16.0)),
        (0.35, (10.0, 12.0, 36.0)),
        (0.62, (20.0, 19.0, 56.0)),
        (0.78, (38.0, 28.0, 78.0)),
        (1.0, (50.0, 34.0, 86.0)),
    ]
    dither = [[((i * 7 + j * 13) % 16) / 16.0 - 0.47 for i in range(16)] for j in range(16)]
    dither_rng = random.Random(3)
    jitter = [dither_rng.random() - 0.5 for _ in range(4096)]

    out = bytearray(width * height * 4)
    for y in range(height):
        sky = gradient(sky_stops, y / 410.0)
        horizon = math.exp(-((y - 372) / 55.0) ** 2)
        for x in range(width):
            r, g, b = sky

            # Horizon glow, warmer to the left where the "moonset" would be.
            hg = horizon * (0.75 + 0.25 * math.cos(x / 300.0))
            r += 46 * hg
            g += 26 * hg
            b += 58 * hg

            # Nebula: soft violet clouds with finer wisps, strongest up and to the right.
            n = nebula(x, y)
            reach = smoothstep(80, 700, x + 0.4 * (300 - y))
            cloud = smoothstep(0.42, 0.8, n) * (0.35 + 0.65 * reach)
            cloud *= 1.0 - 0.6 * smoothstep(250, 380, y)
            wisps = 0.6 + 0.8 * nebula_detail(x, y)
            c = cloud * wisps
            tint = smoothstep(0.35, 0.65, hue(x, y))
            nr, ng, nb = mix((26.0, 18.0, 74.0), (74.0, 16.0, 62.0), tint)
            r += nr * c
            g += ng * c
            b += nb * c

            # Aurora: a bright lower edge with rays fading upwards, teal below and violet above.
            edge = curve[x] + 10 * (ray_drift[x] - 0.5)
            d = y - edge
            if d > 0:
                a = math.exp(-(d / 9.0) ** 2)
            else:
                a = math.exp(d / (45.0 + 40 * rays[x] ** 2))
            ray = 0.55 + 1.0 * rays[x] ** 2
            a *= ray * (0.3 + 0.7 * curtain[x])
            # Fade the ribbon under the title.
            a *= 1.0 - 0.6 * math.exp(-((y - 82) / 26.0) ** 2) * (1 if x < 340 else 0.3)
            t = clamp(-d / 90.0)
            r += a * (14 + 66 * t)
            g += a * (70 - 40 * t)
            b += a * (72 + 18 * t)

            i = y * width + x
            r += stars_r[i]
            g += stars_g[i]
            b += stars_b[i]

            # Far range: hazy violet with a rim lit by the horizon glow.
            cov, top, building = range_coverage(far, far_extra, samples, x, y)
            if cov > 0:
                depth = 0.5 if building > 0 and y < top else clamp((y - top) / 40.0)
                fr, fg, fb = mix((58.0, 44.0, 96.0), (22.0, 19.0, 46.0), depth ** 0.6)
                r += (fr - r) * cov
                g += (fg - g) * cov
                b += (fb - b) * cov

            # Mist pooling between the ranges.
            mist = smoothstep(330, 400, y) * (1.0 - smoothstep(400, 470, y)) * 0.45
            mist *= 0.6 + 0.4 * nebula_detail(x * 0.5, y)
            r += (44 - r) * mist * 0.5
            g += (38 - g) * mist * 0.5
            b += (84 - b) * mist * 0.5

            # Near range: almost black, a cool rim on the ridge.
            cov, top, building = range_coverage(near, near_extra, samples, x, y)
            if cov > 0:
                depth = 1.0 if building > 0 else clamp((y - top) / 6.0)
                nr, ng, nb = mix((30.0, 30.0, 58.0), (9.0, 10.0, 20.0), depth)
                r += (nr - r) * cov
                g += (ng - g) * cov
                b += (nb - b) * cov

            for lx, ly, power in lights:
                d2 = (x + 0.5 - lx) ** 2 + (y + 0.5 - ly) ** 2
                if d2 < 40:
                    glow = power * (math.exp(-d2 / 0.7) + 0.25 * math.exp(-d2 / 8.0))
                    r += 255 * glow
                    g += 170 * glow
                    b += 90 * glow

            # Vignette around the window's view; the rest of the picture keeps a mild one.
            vx, vy = (x - 170) / 230.0, (y - 190) / 270.0
            v = 1.0 - 0.42 * smoothstep(0.55, 1.25, math.sqrt(vx * vx + vy * vy))
            v = max(v, 0.62)

            o = i * 4
            dz = dither[y & 15][x & 15] + jitter[(x * 31 + y * 17) & 4095] * 0.5
            out[o] = int(clamp(r * v + 0.5 + dz, 0, 255))
            out[o + 1] = int(clamp(g * v + 0.5 + dz, 0, 255))
            out[o + 2] = int(clamp(b * v + 0.5 + dz, 0, 255))
            out[o + 3] = 255
    return bytes(out)


# --- Logo ------------------------------------------------------------------------------------


def draw_logo(size):
    c = size / 2.0
    ring_inner, ring_outer = 15.5, 23.5
    ring_mid = (ring_inner + ring_outer) / 2
    light = (-0.6, -0.8)

    def along_diagonal(points):
        """Maps (distance from the centre along the diagonal, offset across it) to pixels."""
        k = math.sqrt(0.5)
        return [(c + (s + w) * k, c + (s - w) * k) for s, w in points]

    # The tail of the "Q": a faceted gold blade cutting through the ring to the lower right.
    blade_axis = [(12.0, 0.0), (25.0, 5.0), (38.0, 0.0), (25.0, -5.0)]
    blade = along_diagonal(blade_axis)
    gap = along_diagonal([(9.0, 0.0), (25.0, 7.6), (44.0, 0.0), (25.0, -7.6)])
    crystal = [(c, c - 11.0), (c + 7.0, c), (c, c + 11.0), (c - 7.0, c)]

    def sample(px, py):
        """Premultiplied colour of one sample point, layers composited bottom to top."""
        dx, dy = px - c, py - c
        dist = math.hypot(dx, dy)
        r = g = b = a = 0.0

        def over(cr, cg, cb, ca):
            nonlocal r, g, b, a
            r = cr * ca + r * (1 - ca)
            g = cg * ca + g * (1 - ca)
            b = cb * ca + b * (1 - ca)
            a = ca + a * (1 - ca)

        # A deep blue disc inside the ring gives the emblem a body on any ground.
        if dist < ring_inner + 0.5:
            depth = dist / ring_inner
            over(*mix((0.07, 0.16, 0.34), (0.02, 0.05, 0.15), depth), 0.94)

        if ring_inner <= dist <= ring_outer and not point_in_polygon(px, py, gap):
            # Bevel: the ring's cross-section faces the light on its upper-left slope.
            across = (dist - ring_mid) / ((ring_outer - ring_inner) / 2)
            nx, ny = dx / max(dist, 1e-6), dy / max(dist, 1e-6)
            facing = -(nx * light[0] + ny * light[1]) * across
            shade = clamp(0.7 + 0.3 * facing - 0.25 * (nx * light[0] + ny * light[1]))
            t = clamp((py - (c - ring_outer)) / (2 * ring_outer))
            base = mix((0.55, 0.96, 1.0), (0.1, 0.33, 0.9), t)
            shine = 0.35 * max(0.0, 1.0 - abs(across + 0.35) * 3.0) * max(0.0, -ny * 0.7 - nx * 0.7)
            col = [min(1.0, ch * shade + shine) for ch in base]
            if across > 0.78:
                col = mix(col, (0.03, 0.1, 0.3), 0.6)  # dark rim keeps the edge crisp
            elif across < -0.72:
                col = mix(col, (0.8, 1.0, 1.0), 0.45)  # bright inner line
            over(col[0], col[1], col[2], 1.0)

        if point_in_polygon(px, py, blade):
            # Two facets either side of the blade's spine, lit from the upper left.
            upper = (px - c) - (py - c) > 0
            spine = clamp(((px - c) + (py - c)) * math.sqrt(0.5) / 38.0)
            col = mix((1.0, 0.9, 0.55), (0.95, 0.62, 0.2), spine) if upper else \
                mix((0.85, 0.58, 0.18), (0.6, 0.34, 0.08), spine)
            over(col[0], col[1], col[2], 1.0)

        if point_in_polygon(px, py, crystal):
            # Four facets, each lit by how it faces the light.
            facet = (1 if dx >= 0 else 0) + (2 if dy >= 0 else 0)
            shade = (1.0, 0.74, 0.56, 0.32)[facet]
            col = mix((0.1, 0.45, 0.85), (0.92, 1.0, 1.0), shade)
            over(col[0], col[1], col[2], 1.0)

        return r, g, b, a

    def glow_at(px, py):
        """Soft cyan halo around the ring and a gold one at the blade's tip."""
        dist = math.hypot(px - c, py - c)
        ring_d = max(0.0, dist - ring_outer)
        halo = 0.6 * math.exp(-(ring_d / 3.8) ** 2) if dist > ring_mid else 0.0
        core = 0.5 * math.exp(-(dist / 9.0) ** 2)
        tip = along_diagonal([(34.0, 0.0)])[0]
        bx, by = px - tip[0], py - tip[1]
        gold = 0.4 * math.exp(-(bx * bx + by * by) / 20.0)
        return halo, gold, core

    n = 5
    out = bytearray(size * size * 4)
    for y in range(size):
        for x in range(size):
            r = g = b = a = 0.0
            for sy in range(n):
                for sx in range(n):
                    sr, sg, sb, sa = sample(x + (sx + 0.5) / n, y + (sy + 0.5) / n)
                    r, g, b, a = r + sr, g + sg, b + sb, a + sa
            r, g, b, a = r / n**2, g / n**2, b / n**2, a / n**2
            halo, gold, core = glow_at(x + 0.5, y + 0.5)
            # The crystal's light spills over the disc (added, as light is).
            r, g, b = r + 0.2 * core * a, g + 0.55 * core * a, b + 0.7 * core * a
            # Halos sit beneath the emblem.
            for hr, hg, hb, ha in ((0.3, 0.8, 1.0, halo), (1.0, 0.75, 0.3, gold)):
                r += hr * ha * (1 - a)
                g += hg * ha * (1 - a)
                b += hb * ha * (1 - a)
                a += ha * (1 - a)
            o = (y * size + x) * 4
            alpha = int(a * 255 + 0.5)
            if alpha == 0:
                continue
            out[o] = int(clamp(r / a) * 255 + 0.5)
            out[o + 1] = int(clamp(g / a) * 255 + 0.5)
            out[o + 2] = int(clamp(b / a) * 255 + 0.5)
            out[o + 3] = alpha
    return bytes(out)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: generate_art.py OUTPUT_FOLDER\n")
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    width, height = BACKGROUND_SIZE
    write_png(os.path.join(folder, "background.png"), width, height,
              draw_background(width, height))
    write_png(os.path.join(folder, "logo.png"), LOGO_SIZE, LOGO_SIZE, draw_logo(LOGO_SIZE))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
