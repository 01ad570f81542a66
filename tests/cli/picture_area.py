"""Where a source picture should land in a converted frame, worked out on its own from
the source's and the output's shape as ffprobe reports them, and where it did land, read
off a decoded output frame.

The rules: a picture is measured as shown (its size times its pixel shape, turned
upright; an unknown pixel shape is square). "full" fills the frame; "lbox" fits inside it
with even bars; "pan" fills it, cutting the overflow evenly; "center" keeps the source's
size as shown, cut where larger than the frame and with bars where smaller. Disc frames
are 16:9 for a source shown wider than 14:9, else 4:3.
"""

import subprocess
from dataclasses import dataclass
from fractions import Fraction

WIDE = Fraction(14, 9)
BLACK = 32  # luma at or below which a pixel counts as a bar's (bars are 16)


@dataclass
class Rect:
    left: int
    top: int
    width: int
    height: int

    def contains(self, other, slack):
        return (other.left >= self.left - slack and other.top >= self.top - slack
                and other.left + other.width <= self.left + self.width + slack
                and other.top + other.height <= self.top + self.height + slack)

    def __str__(self):
        return f"{self.width}x{self.height} at {self.left},{self.top}"


def ratio(text):
    """A ratio as ffprobe writes it ("16:9", "0:1", "N/A"), None when unknown."""
    try:
        num, den = (int(part) for part in str(text).split(":"))
    except ValueError:
        return None
    return Fraction(num, den) if num > 0 and den > 0 else None


def rotation_of(stream):
    """Degrees a player turns the stream's pictures (a quarter-turn multiple)."""
    for side in stream.get("side_data_list") or []:
        if "rotation" in side:
            return int(round(-float(side["rotation"]) / 90)) % 4 * 90
    return 0


def upright_source(stream):
    """(width, height, pixel shape) of a source stream turned upright."""
    width, height = int(stream["width"]), int(stream["height"])
    sar = ratio(stream.get("sample_aspect_ratio")) or Fraction(1)
    if rotation_of(stream) in (90, 270):
        return height, width, 1 / sar
    return width, height, sar


def shown_aspect(stream):
    width, height, sar = upright_source(stream)
    return width * sar / height


def even_bar(frame_side, picture_side):
    half = Fraction(frame_side - picture_side) / 2
    return 0 if half < 2 else 2 * int(half // 2)


def even_cut(overflow):
    return 0 if overflow <= 0 else 2 * round(overflow / 4)


def expected_area(stream, frame_w, frame_h, frame_dar, zoom):
    """The rectangle of the frame the picture should fill, for a source stream
    (ffprobe's) into a frame_w x frame_h frame shown at frame_dar."""
    width, height, sar = upright_source(stream)
    shown = width * sar / height
    frame_pixel = frame_dar * frame_h / frame_w
    if zoom == "lbox":
        if shown > frame_dar:
            top = even_bar(frame_h, frame_h * frame_dar / shown)
            return Rect(0, top, frame_w, frame_h - 2 * top)
        if shown < frame_dar:
            left = even_bar(frame_w, frame_w * shown / frame_dar)
            return Rect(left, 0, frame_w - 2 * left, frame_h)
    if zoom == "center":
        w = min(frame_w, width * sar / frame_pixel)
        h = min(frame_h, height)
        w = min(frame_w, max(2, 2 * round(w / 2)))
        h = min(frame_h, max(2, 2 * round(h / 2)))
        return Rect(even_bar(frame_w, w), even_bar(frame_h, h), w, h)
    return Rect(0, 0, frame_w, frame_h)


def disc_aspect(stream):
    return Fraction(16, 9) if shown_aspect(stream) > WIDE else Fraction(4, 3)


def frame_luma(path, width, height, at_s):
    """One decoded frame's luma plane, at or after at_s seconds; None when none decodes."""
    done = subprocess.run(["ffmpeg", "-v", "error", "-ss", str(at_s), "-i", str(path),
                           "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                          capture_output=True, timeout=120)
    if done.returncode != 0 or len(done.stdout) < width * height:
        return None
    return done.stdout[:width * height]


def picture_bounds(luma, width, height):
    """The smallest rectangle holding every pixel brighter than a bar; None when the
    whole frame is dark."""
    rows = [y for y in range(height) if max(luma[y * width:(y + 1) * width]) > BLACK]
    if not rows:
        return None
    top, bottom = rows[0], rows[-1]
    columns = [x for x in range(width)
               if max(luma[y * width + x] for y in range(top, bottom + 1, 2)) > BLACK]
    return Rect(columns[0], top, columns[-1] - columns[0] + 1, bottom - top + 1)
