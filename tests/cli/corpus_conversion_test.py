#!/usr/bin/env python3
"""Every file of the real-world corpus converts wherever the ffmpeg command line converts it.

Each corpus file goes through kestrel-cli with three video profiles (H.264 MP4, PAL DVD,
XviD AVI), or two audio profiles (MP3, M4A) when it has no picture, cut to its first few
seconds. The ffmpeg command line gets the same settings, read from `kestrel-cli convert
--print-options` and translated by the bench's translator. Where the command line writes a
file with the streams it was asked for, ours must too: readable by ffprobe, holding the
promised codecs, as long as the cut of the source (within 0.5 s; as long as the command
line's output where the source misstates its length), its sound and pictures starting
within 0.1 s of each other. Where it cannot, ours ends with a message naming the file and
leaves no file behind, or writes a file that holds the same promises.

Every converted picture is also measured against the zoom arithmetic worked out on its own
(picture_area.py): a disc frame is 16:9 or 4:3 by the source's shape as shown, the picture
keeps that shape, and in a decoded frame nothing but black lies outside the area it should
fill. Each video file also goes through the first video profile with the other zoom modes
(--zooms), checked the same way.

    corpus_conversion_test.py --cli build/dev/bin/kestrel-cli --work DIR [--corpus DIR]
                              [--jobs N] [--profiles 2603,2700] [--zooms full,pan,center]

Exit status 0 when every case holds, 1 with the failed cases listed; a missing corpus
skips (exit 0, with the reason).
"""

import argparse
import json
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench"))

from kbench.engine_args import (Translator, ffmpeg_command, ffmpeg_encoders,  # noqa: E402
                                load_presets, parse_print_options)

sys.path.insert(0, str(Path(__file__).resolve().parent))
import picture_area  # noqa: E402

VIDEO_PROFILES = (2603, 2201, 2607)  # H.264 MP4, PAL DVD, XviD AVI
DISC_PROFILES = (2201,)
DEFAULT_ZOOM = "lbox"
ZOOMS = ("full", "pan", "center")  # tried with the first video profile
SHAPE_SLACK = 0.02  # of a display aspect: even sizes round a little
AREA_SLACK = 2  # pixels
AUDIO_PROFILES = (2700, 2702)  # MP3, M4A
TRIM = "0,4"  # seconds: the first four of each file keep the run short
TRIM_LENGTH = 4.0
DURATION_SLACK = 0.5
START_SLACK = 0.1
TIMEOUT = 300

# What must match the command line's output, per kind of stream.
SHAPE = {"video": ("width", "height", "display_aspect_ratio"),
         "audio": ("sample_rate", "channels")}

# What an encoder the profiles name writes, as ffprobe calls it.
CODEC_OF_ENCODER = {"libx264": "h264", "libxvid": "mpeg4", "mpeg4": "mpeg4",
                    "mpeg2video": "mpeg2video", "libmp3lame": "mp3", "libfaac": "aac",
                    "aac": "aac", "ac3": "ac3", "mp2": "mp2"}


def probe(path):
    """ffprobe's streams and format of a file, or None when it cannot read it."""
    done = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_format",
                           "-count_packets", "-of", "json", str(path)],
                          capture_output=True, text=True, timeout=TIMEOUT)
    if done.returncode != 0:
        return None
    try:
        return json.loads(done.stdout)
    except ValueError:
        return None


def number(value):
    try:
        return float(value)
    except (TypeError, ValueError):
        return None


def declared_streams(info, kind):
    """The streams of a kind a file's headers declare; a cover picture is no video."""
    return [s for s in info.get("streams", []) if s.get("codec_type") == kind
            and not (s.get("disposition") or {}).get("attached_pic")]


def streams_of(info, kind):
    """The streams of a kind that hold packets."""
    return [s for s in declared_streams(info, kind) if number(s.get("nb_read_packets"))]


def duration_of(info):
    """From the earliest stream start to the latest stream end, else the container's
    duration."""
    starts, ends = [], []
    for s in info.get("streams", []):
        start, length = number(s.get("start_time")), number(s.get("duration"))
        if length is not None:
            starts.append(start or 0.0)
            ends.append(length + (start or 0.0))
    if ends:
        return max(ends) - min(starts)
    return number(info.get("format", {}).get("duration"))


def shape(stream, kind):
    return {key: stream.get(key) for key in SHAPE[kind]}


def near(a, b, slack):
    return a is not None and b is not None and abs(a - b) <= slack


@dataclass
class Case:
    source: Path
    profile: int
    zoom: str = DEFAULT_ZOOM
    problems: list = field(default_factory=list)
    outcome: str = ""
    note: str = ""

    @property
    def name(self):
        zoom = "" if self.zoom == DEFAULT_ZOOM else f", zoom {self.zoom}"
        return f"{self.source.name} with profile {self.profile}{zoom}"

    @property
    def folder(self):
        return f"{self.source.stem}-{self.profile}-{self.zoom}"


class Checker:
    def __init__(self, cli, work):
        self.cli = cli
        self.work = work
        self.translator = Translator(load_presets(ROOT / "engine/preset_table.cpp"),
                                     ffmpeg_encoders())

    def ours_folder(self, case):
        return self.work / "ours" / case.folder

    def run(self, case):
        ours = self.ours_folder(case)
        theirs = self.work / "theirs" / case.folder
        for folder in (ours, theirs):
            shutil.rmtree(folder, ignore_errors=True)
            folder.mkdir(parents=True)
        printed = subprocess.run([self.cli, "convert", "--print-options", "--profile",
                                  str(case.profile), "--zoom", case.zoom, "--trim", TRIM,
                                  "--output-dir", str(ours), str(case.source)],
                                 capture_output=True, text=True, timeout=TIMEOUT)
        jobs = parse_print_options(printed.stdout) if printed.returncode == 0 else []
        if not jobs:
            # A file the probe refuses is left out before any option is made.
            return self.expect_refusal(case, ours, {}, {}, "not tried: our probe refuses it")
        job = jobs[0]
        reference = theirs / Path(job.destination).name
        command = ffmpeg_command(self.translator, job, case.source, reference)
        done = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT)
        source = probe(case.source) or {}
        promised = self.promised_codecs(job, source)
        reference_info = probe(reference) if done.returncode == 0 else None
        if not reference_info or not self.holds(reference_info, promised):
            reason = done.stderr.strip().splitlines()[-1:] or ["no stream it was asked for"]
            return self.expect_refusal(case, ours, promised, source, reason[0])
        self.expect_conversion(case, ours, promised, source, reference_info)

    def promised_codecs(self, job, source):
        """Codec per kind the job asks for, restricted to the kinds the source has."""
        pairs = dict(job.output_pairs)
        promised = {}
        for kind, option, off in (("video", "vcodec", "vn"), ("audio", "acodec", "an")):
            if pairs.get(off, "0") not in ("0", "") or not declared_streams(source, kind):
                continue
            encoder = self.translator.encoder(pairs.get(option, ""))
            promised[kind] = CODEC_OF_ENCODER.get(encoder, encoder)
        return promised

    @staticmethod
    def holds(info, promised):
        return bool(promised) and all(
            [s.get("codec_name") for s in streams_of(info, kind)] == [codec]
            for kind, codec in promised.items())

    def expect_conversion(self, case, ours, promised, source, reference_info):
        status, err = self.convert(case, ours)
        case.outcome = "converted"
        outputs = list(ours.iterdir())
        if status != 0 or len(outputs) != 1:
            case.problems.append(f"the ffmpeg command line converts it, we do not "
                                 f"(status {status}): {err[-3:]}")
            return
        expected = cut_length(source)
        theirs_s = duration_of(reference_info)
        if not near(theirs_s, expected, DURATION_SLACK):
            # The source misstates its length (damaged, truncated): what the command
            # line could read out of it is the measure.
            expected = theirs_s
        self.check_output(case, outputs[0], promised, expected, reference_info, source)

    def check_output(self, case, output, promised, expected, reference_info=None, source=None):
        info = probe(output)
        if not info:
            case.problems.append(f"ffprobe cannot read {output}")
            return
        for kind, codec in promised.items():
            found = [s.get("codec_name") for s in streams_of(info, kind)]
            if found != [codec]:
                case.problems.append(f"{kind} streams {found}, promised [{codec}]")
            elif reference_info:
                ours, theirs = (shape(streams_of(i, kind)[0], kind)
                                for i in (info, reference_info))
                if ours != theirs:
                    case.problems.append(f"{kind} {ours}, the command line's {theirs}")
        ours_s = duration_of(info)
        if not near(ours_s, expected, DURATION_SLACK):
            case.problems.append(f"lasts {ours_s} s, expected {expected} s")
        starts = [number(streams_of(info, kind)[0].get("start_time")) for kind in promised
                  if streams_of(info, kind)]
        if len(starts) == 2 and not near(starts[0], starts[1], START_SLACK):
            case.problems.append(f"video starts at {starts[0]} s, audio at {starts[1]} s")
        case.note = f"{ours_s:.3f} s, expected {expected:.3f} s" if ours_s and expected else ""
        if "video" in promised and streams_of(info, "video") and source:
            self.check_picture(case, output, streams_of(info, "video")[0],
                               declared_streams(source, "video")[0])

    def check_picture(self, case, output, stream, source_stream):
        """The frame's shape and the picture's place in it, against the zoom arithmetic."""
        width, height = int(stream["width"]), int(stream["height"])
        frame_dar = (picture_area.ratio(stream.get("display_aspect_ratio"))
                     or picture_area.Fraction(width, height))
        if case.profile in DISC_PROFILES:
            wanted = (picture_area.Fraction(4, 3) if case.zoom == "pan"
                      else picture_area.disc_aspect(source_stream))
            if abs(frame_dar / wanted - 1) > SHAPE_SLACK:
                case.problems.append(f"a disc frame shown at {frame_dar}, the source's shape "
                                     f"asks for {wanted}")
                return
        area = picture_area.expected_area(source_stream, width, height, frame_dar, case.zoom)
        # The shape is kept where nothing is cut: a letterbox, a centred picture that fits.
        uncut = case.zoom == "lbox" or (case.zoom == "center" and area.width < width
                                        and area.height < height)
        if uncut:
            shown = area.width * (frame_dar * height / width) / area.height
            source_shape = picture_area.shown_aspect(source_stream)
            if abs(shown / source_shape - 1) > SHAPE_SLACK:
                case.problems.append(f"the picture is shown at {float(shown):.4f}, the source "
                                     f"at {float(source_shape):.4f}")
        luma = picture_area.frame_luma(output, width, height, 1)
        bounds = luma and picture_area.picture_bounds(luma, width, height)
        if bounds and not area.contains(bounds, AREA_SLACK):
            case.problems.append(f"the picture covers {bounds}, it should lie in {area}")

    def expect_refusal(self, case, ours, promised, source, their_reason):
        status, err = self.convert(case, ours)
        if status == 0:
            # Doing better than the command line is welcome when the output holds the
            # same promises, measured against the source.
            case.outcome = "converted where the ffmpeg command line does not"
            outputs = list(ours.iterdir())
            if len(outputs) != 1:
                case.problems.append(f"reported as converted, but wrote {outputs}")
                return
            self.check_output(case, outputs[0], promised, cut_length(source))
            case.note += f" (the command line: {their_reason})"
            return
        case.outcome = "refused, as by the ffmpeg command line"
        case.note = f"{err[-1:]} (the command line: {their_reason})"
        if not any(case.source.name in line and ": " in line for line in err):
            case.problems.append(f"no message naming the file: {err[-3:]}")
        left = [p.name for p in ours.iterdir()]
        if left:
            case.problems.append(f"left {left} behind")

    def convert(self, case, ours):
        done = subprocess.run([self.cli, "convert", "--profile", str(case.profile), "--zoom",
                               case.zoom, "--trim", TRIM, "--output-dir", str(ours),
                               str(case.source)], capture_output=True, text=True,
                              timeout=TIMEOUT)
        return done.returncode, done.stderr.strip().splitlines()


def cut_length(source):
    """How long the first seconds cut from a source last, by its own account."""
    stated = number(source.get("format", {}).get("duration"))
    return None if stated is None else min(stated, TRIM_LENGTH)


def install_cli(built, folder):
    """A copy of the program in a folder of its own: it reads no settings but its own, so
    every profile converts with its catalogue defaults."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for name in (built.name, "kestrelxboxformat.ini", "libkestrel_effects_qt.so"):
        if (built.parent / name).exists():
            shutil.copy2(built.parent / name, folder / name)
    return folder / built.name


def cases_of(corpus, only, zooms):
    """Every corpus file with each profile of its kind, or of those in `only`, and each
    video file with the first video profile in each of `zooms`."""
    cases = []
    for source in sorted(p for p in corpus.iterdir() if p.is_file() and p.suffix != ".md"):
        info = probe(source)
        video = not info or bool(declared_streams(info, "video"))
        profiles = VIDEO_PROFILES if video else AUDIO_PROFILES
        cases.extend(Case(source, p) for p in profiles if not only or p in only)
        if video and (not only or VIDEO_PROFILES[0] in only):
            cases.extend(Case(source, VIDEO_PROFILES[0], zoom) for zoom in zooms)
    return cases


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True, type=Path)
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("--corpus", type=Path, default=ROOT.parent / "shared" / "corpus")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--profiles", type=lambda text: {int(p) for p in text.split(",")},
                        default=set(), help="a comma list: only these profiles")
    parser.add_argument("--zooms", type=lambda text: [z for z in text.split(",") if z],
                        default=list(ZOOMS), help="a comma list of zoom modes besides lbox")
    args = parser.parse_args()
    if not args.corpus.is_dir():
        print(f"SKIPPED: the corpus is absent ({args.corpus})")
        return 0
    work = args.work.resolve()
    checker = Checker(install_cli(args.cli.resolve(), work / "bin"), work)
    cases = cases_of(args.corpus, args.profiles, args.zooms)
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        list(pool.map(checker.run, cases))
    failed = [c for c in cases if c.problems]
    for c in cases:
        print(f"{'FAIL' if c.problems else 'ok  '} {c.name}: {c.outcome}; {c.note}")
        for problem in c.problems:
            print(f"       {problem}")
    print(f"{len(cases) - len(failed)} of {len(cases)} cases hold")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
