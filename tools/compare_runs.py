#!/usr/bin/env python3
"""Runs two builds of screenlift in the same generated game directories and
compares what they did, to show that a change to the run leaves every byte
of it as it was.

    compare_runs.py OLD NEW [--count N] [--first-seed S] [--also DIR ...]
                            [--keep DIR] [--file-size-limits] [--compare-stderr]
    compare_runs.py --make DIR [--count N] [--first-seed S]

Directory k is made from seed S + k alone, so a difference can be made again
from its seed. Each build runs, with no arguments, in a fresh copy of the
directory, standard input on /dev/null and standard output and error each
in a file. The two runs must give the same exit status, the same bytes on
standard output, and the same directory afterwards: the same names, each of
the same kind, every file with the same bytes and every link with the same
target. Standard error is words for a person, which a build may change: it
is compared byte for byte only with --compare-stderr; otherwise each of the
new build's lines there must be one of the tool's own ("screenlift: ..."). The first difference is printed (saying
so when it is only the place an error report names, a digest of the source
file and line of the failing call), the directory is kept for a look, and
the exit status is 1; 0 when all agree, 2 for wrong use.

--make writes the directories only, as DIR/seed-S and on, and runs nothing,
for tests that run in the same kinds of directory (the files-size limit of
each is left out).

--also adds existing directories (such as the bench's sources) to the
generated ones; they are copied, never run in. --keep names where the
generated directories are written and left (by default a temporary
directory, removed at the end unless a difference was found).
--file-size-limits runs a fifth of the generated directories under a limit
on the size of the files the run writes (RLIMIT_FSIZE, SIGXFSZ ignored), so
that writes fail part of the way as on a full disk; the limit of each comes
from its seed too.

What the directories hold, varied by seed:
- the seven executables, each missing, empty or up to about 1.2 MiB of
  random, zero, code-like or near-miss bytes, with no, one or several
  signatures FD 00 B8 00 00 A0 0F: anywhere, around the first positions
  the scan takes, across 64 KiB boundaries and the scan's block edges,
  near the end with the screen cut short, or cut short itself;
- run-length pictures: rows of exactly W pixels (W a multiple of 32, some
  rows sharing a list), such pictures with a fault put in (a row a pixel
  short or long, a list without its end-of-row word at the end of the file,
  the row offset table cut off, lists overlapping, rows named past the end,
  stretches of zero-length runs, an odd byte at the end), pictures of any
  width, random bytes, long hostile lists reaching past the first blocks,
  pictures of height or width 0 and ones too large for a BMP;
- text screen images of any length;
- HEADER.000 whole, short, longer or absent; sometimes a TEMP.000 left by
  an earlier run; old outputs (screens, BMPs, PATCH.PAT); names in lower or
  mixed case, some twice in different cases; now and then a link to a file
  of the directory, or one that leads nowhere, in an input's or an output's
  place; and files the run does not know.
"""

import argparse
import os
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

SIGNATURE = bytes([0xFD, 0x00, 0xB8, 0x00, 0x00, 0xA0, 0x0F])
END_OF_ROW = 0xFF00  # any word from FF00h up ends a row
LARGEST_RUN = 0xFEFF
SCREEN_BYTES = 4000
EXECUTABLES = [
    ("KEEN1.EXE", 6000), ("KEEN2.EXE", 6000), ("KEEN3.EXE", 6000),
    ("KEEN4E.EXE", 100000), ("KEEN5E.EXE", 100000), ("KEEN6.EXE", 100000),
    ("KEEN6E.EXE", 100000),  # never read by the run
]
RUN_TIMEOUT_SECONDS = 120


def words(*values):
    return b"".join(struct.pack("<H", v & 0xFFFF) for v in values)


def bmp_template():
    out = (b"BM" + struct.pack("<IHHI", 0, 0, 0, 62)
           + struct.pack("<IiiHHIIiiII", 40, 0, 0, 1, 1, 0, 0, 2835, 2835, 2, 2)
           + bytes([0, 0, 0, 0, 255, 255, 255, 0]))
    assert len(out) == 62
    return out


# Executables.

def filler(rng, size):
    kind = rng.choice(["random", "random", "zeros", "code", "near_miss", "fd_00"])
    if kind == "random":
        return bytearray(rng.randbytes(size))
    if kind == "zeros":
        return bytearray(size)
    if kind == "fd_00":
        return bytearray((b"\xFD\x00" * (size // 2 + 1))[:size])
    if kind == "near_miss":
        wrong = rng.randrange(1, 7)
        unit = bytearray(SIGNATURE)
        unit[wrong] ^= 1 << rng.randrange(8)
        return bytearray((bytes(unit) * (size // 7 + 1))[:size])
    # Code-like: small words, zeros and the signature's bytes often.
    pieces = [b"\x55\x8B\xEC", b"\x00\x00", b"\xB8\x00\x00", b"\xFD", b"\xA0\x0F",
              b"\xE8\x10\x00", b"\x90" * 4, b"\x00" * 16]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(pieces)
        if rng.random() < 0.3:
            out += rng.randbytes(rng.randrange(1, 8))
    return out[:size]


def signature_offsets(rng, size, first_offset):
    """Offsets for signatures in an executable of `size` bytes."""
    count = rng.choice([0, 1, 1, 1, 2, 3, 5])
    places = []
    for _ in range(count):
        kind = rng.choice(["any", "first", "boundary", "block", "end", "cut"])
        if kind == "any":
            at = rng.randrange(size)
        elif kind == "first":
            at = first_offset + rng.randrange(-8, 9)
        elif kind == "boundary":
            at = 65536 * rng.randrange(1, 20) - rng.randrange(0, 8)
        elif kind == "block":
            # The scan reads blocks of 16 KiB doubling up to 256 KiB.
            edge = first_offset + 16384 * rng.choice([1, 3, 7, 15, 31, 47])
            at = edge - rng.randrange(0, 8)
        elif kind == "end":
            at = size - 7 - rng.choice([0, 1, 3999, 4000, 4001, rng.randrange(4000)])
        else:
            at = size - rng.randrange(1, 7)  # only part of it fits
        places.append(at)
    return places


def executable(rng, first_offset):
    size = rng.choice([
        rng.randrange(1, 8000),
        rng.randrange(first_offset - 100, first_offset + 5000),
        rng.randrange(20000, 400000),
        rng.randrange(100000, 800000),
        rng.randrange(1, 1300000),
    ])
    size = max(size, 1)
    data = filler(rng, size)
    for at in signature_offsets(rng, size, first_offset):
        if 0 <= at < size:
            part = SIGNATURE[:size - at]
            data[at:at + len(part)] = part
    return bytes(data)


# Run-length pictures.

def runs_adding_to(rng, total, start_with_one=False):
    """Alternating runs, 0 first, that add up to `total`."""
    runs = [0] if start_with_one else []
    left = total
    style = rng.choice(["short", "short", "long", "mixed"])
    while left > 0:
        if style == "short":
            n = rng.randrange(1, 25)
        elif style == "long":
            n = rng.randrange(1, max(2, total // 2))
        else:
            n = rng.choice([1, 2, 3, rng.randrange(1, 300)])
        n = min(n, left)
        runs.append(n)
        left -= n
        if rng.random() < 0.03:
            runs += [0, 0] if rng.random() < 0.5 else [0]
    return runs


def end_word(rng):
    return END_OF_ROW if rng.random() < 0.8 else END_OF_ROW + rng.randrange(256)


def lay_out(rng, height, width, lists, pick, gaps=True):
    """H, W, the row offset table, then the lists in a random order, with
    random bytes between them now and then (so some start at odd offsets)."""
    order = list(range(len(lists)))
    rng.shuffle(order)
    body = bytearray()
    at = 4 + 2 * height
    offsets = [0] * len(lists)
    for index in order:
        if gaps and rng.random() < 0.2:
            gap = rng.randbytes(rng.randrange(1, 6))
            body += gap
            at += len(gap)
        offsets[index] = at
        encoded = words(*lists[index])
        body += encoded
        at += len(encoded)
    table = [offsets[pick(row)] for row in range(height)]
    return bytearray(words(height, width, *table) + body)


def whole_rows(rng, height, width):
    distinct = max(1, min(height, rng.choice([1, 2, 5, height // 2 + 1, height])))
    lists = [runs_adding_to(rng, width, rng.random() < 0.3) + [end_word(rng)]
             for _ in range(distinct)]
    picks = [rng.randrange(distinct) for _ in range(height)]
    return lay_out(rng, height, width, lists, lambda row: picks[row])


def put_fault(rng, data, height):
    """One fault in a picture of whole rows."""
    fault = rng.choice(["short_row", "long_row", "no_end", "cut_table", "overlap", "past_end",
                        "zero_runs", "odd_byte", "zero_tail", "cut_anywhere"])
    table_end = min(4 + 2 * height, len(data))  # an earlier fault may have cut the table
    if fault in ("short_row", "long_row"):
        # A run word inside the lists one up or down.
        for _ in range(20):
            at = rng.randrange(table_end, max(table_end + 1, len(data) - 1)) & ~1
            value = struct.unpack_from("<H", data, at)[0] if at + 2 <= len(data) else 0xFFFF
            if 0 < value < 0xFEFF:
                value += 1 if fault == "long_row" else -1
                struct.pack_into("<H", data, at, value)
                break
    elif fault == "no_end":
        # The last list loses its end-of-row word, and the file ends there.
        while len(data) >= 2 and struct.unpack_from("<H", data, len(data) - 2)[0] < END_OF_ROW:
            del data[-2:]
        del data[-2:]
    elif fault == "cut_table":
        del data[rng.randrange(0, table_end + 1):]
    elif fault in ("overlap", "past_end") and table_end >= 6:
        for _ in range(rng.randrange(1, 4) if fault == "overlap" else 1):
            row = rng.randrange((table_end - 4) // 2)
            offset = (rng.randrange(0, min(len(data), 65536)) if fault == "overlap"
                      else rng.randrange(min(len(data), 65535), 65536))
            struct.pack_into("<H", data, 4 + 2 * row, offset)
    elif fault == "zero_runs":
        at = rng.randrange(table_end, len(data) + 1) & ~1
        data[at:at] = bytes(2 * rng.randrange(1, 50))
    elif fault == "odd_byte":
        data += bytes([rng.randrange(256)])
    elif fault == "zero_tail":
        data += bytes(rng.randrange(1, 70000))
    else:
        del data[rng.randrange(0, len(data) + 1):]
    return data


def any_width(rng):
    height = rng.choice([0, 1, 2, rng.randrange(1, 50), rng.randrange(1, 300)])
    width = rng.choice([0, 1, 5, 31, 33, 63, rng.randrange(1, 700)])
    lists = []
    for _ in range(max(1, height)):
        total = max(0, width + rng.choice([0, 0, 0, -1, 1, -3, rng.randrange(-20, 20)]))
        lists.append(runs_adding_to(rng, total, rng.random() < 0.3) + [end_word(rng)])
    data = lay_out(rng, height, width, lists, lambda row: row % len(lists))
    return put_fault(rng, data, height) if rng.random() < 0.3 else data


def hostile(rng):
    """Long lists that reach past the first blocks of the file."""
    kind = rng.choice(["zeros", "sparse_ones", "maximal_runs", "no_end"])
    height, width = rng.choice([(16368, 32), (2046, 256), (65535, 0), (200, 320)])
    size = rng.choice([70000, 300000, 700000, 1300000])
    if kind == "zeros":
        body = bytearray(size) + words(END_OF_ROW)
    elif kind == "sparse_ones":
        stretch = rng.choice([31, 40, 500, 40000])
        unit = words(*([0] * stretch), 1)
        body = bytearray((unit * (size // len(unit) + 1))[:size & ~1])
        if rng.random() < 0.5:
            body += words(END_OF_ROW)
    elif kind == "maximal_runs":
        body = bytearray(words(LARGEST_RUN) * (size // 2)) + words(END_OF_ROW)
    else:
        body = bytearray(words(*[rng.randrange(0, 3) for _ in range(size // 2)]))
    table_end = 4 + 2 * height
    step = rng.choice([2, 3, 4, 7])
    offsets = [(table_end + rng.randrange(0, 60) + step * row) % 65536 for row in range(height)]
    if rng.random() < 0.3:
        offsets.reverse()
    return bytearray(words(height, width, *offsets)) + body


def picture(rng):
    kind = rng.choices(["whole", "faulty", "any", "random", "hostile", "too_large", "flat"],
                       [30, 25, 20, 6, 5, 2, 8])[0]
    if kind in ("whole", "faulty"):
        width = 32 * rng.choice([1, 2, 3, 10, 10, 20, rng.randrange(1, 64)])
        stride = width // 8
        largest = 65472 // stride
        height = rng.choice([1, 2, rng.randrange(1, 40), rng.randrange(1, 300),
                             min(largest, rng.randrange(1, 2100)), largest])
        height = max(1, min(height, largest))
        data = whole_rows(rng, height, width)
        if kind == "faulty":
            for _ in range(rng.choice([1, 1, 2, 3])):
                data = put_fault(rng, data, height)
        return bytes(data)
    if kind == "any":
        return bytes(any_width(rng))
    if kind == "random":
        data = rng.randbytes(rng.choice([1, 2, 3, 4, 5, 9, rng.randrange(1, 3000),
                                         rng.randrange(1, 100000)]))
        if rng.random() < 0.6:
            data = words(rng.randrange(0, 300), rng.randrange(0, 700)) + data
        return data
    if kind == "hostile":
        return bytes(hostile(rng))
    if kind == "too_large":
        height, width = rng.choice([(16369, 32), (65535, 65535), (300, 2000), (1, 65535)])
        return words(height, width) + rng.randbytes(rng.randrange(0, 200))
    # Height or width 0.
    height, width = rng.choice([(0, 0), (0, 320), (5, 0), (300, 0)])
    rows = [[rng.randrange(0, 5), END_OF_ROW] for _ in range(height)]
    return bytes(lay_out(rng, height, width, rows, lambda row: row))


# The directory.

def text_screen_image(rng):
    length = rng.choice([1, 7, 8, 100, 4006, 4007, 4007, 4008, rng.randrange(1, 20000)])
    head = SIGNATURE if rng.random() < 0.8 else rng.randbytes(7)
    return (head + rng.randbytes(length))[:length]


def case_variant(rng, name):
    style = rng.choice(["lower", "mixed", "first_lower"])
    if style == "lower":
        return name.lower()
    if style == "first_lower":
        return name[0].lower() + name[1:]
    return "".join(c.lower() if rng.random() < 0.5 else c for c in name)


def directory_files(rng):
    """name -> bytes for a directory of seed `rng`, and the links to make."""
    files = {}
    for name, first_position in EXECUTABLES:
        choice = rng.random()
        if choice < 0.3:
            continue
        files[name] = b"" if choice < 0.36 else executable(rng, first_position - 1)
    for episode in "456":
        for index in "0123":
            name = f"{episode}MSC000{index}.BIN"
            choice = rng.random()
            if choice < 0.2:
                continue
            if choice < 0.25:
                files[name] = b""
            elif index in "12":
                files[name] = picture(rng)
            else:
                files[name] = text_screen_image(rng)
    header = rng.random()
    if header < 0.7:
        files["HEADER.000"] = bmp_template()
    elif header < 0.8:
        files["HEADER.000"] = bmp_template()[:rng.randrange(0, 62)]
    elif header < 0.85:
        files["HEADER.000"] = bmp_template() + rng.randbytes(rng.randrange(1, 100))
    if rng.random() < 0.15:
        length = rng.choice([0, 1, 100, rng.randrange(1, 70000), rng.randrange(1, 600000)])
        files["TEMP.000"] = bytes(rng.choice([0, 1, 1, 2, 255]) for _ in range(length))
    # What an earlier run may have left.
    for name in ["PATCH.PAT", "1SCREEN0.BIN", "4LOADING.BIN", "4MSC0001.BMP", "5SCREEN3.BIN",
                 "6MSC0002.BMP"]:
        if rng.random() < 0.1:
            files[name] = rng.randbytes(rng.choice([0, 3, 4000, 9000]))
    if rng.random() < 0.2:
        files["README.TXT"] = b"not the run's\n"

    renamed = {}
    for name, data in files.items():
        if rng.random() < 0.12:
            variant = case_variant(rng, name)
            renamed[variant] = data
            if rng.random() < 0.3 and variant != name:
                renamed[name if rng.random() < 0.5 else case_variant(rng, name)] = data[:len(data) // 2]
        else:
            renamed[name] = data

    links = {}
    if rng.random() < 0.08:
        # A link in an input's place, to a file of the directory or to none.
        target = rng.choice(sorted(renamed)) if renamed and rng.random() < 0.7 else "NOWHERE"
        name = rng.choice(["KEEN2.EXE", "4MSC0001.BIN", "HEADER.000", "5MSC0000.BIN"])
        renamed.pop(name, None)
        links[name] = target
    if rng.random() < 0.04:
        # A link in an output's place: the run must not write through it.
        renamed["TARGET.DAT"] = b"must stay"
        name = rng.choice(["1SCREEN0.BIN", "PATCH.PAT", "4MSC0002.BMP", "TEMP.000"])
        renamed.pop(name, None)
        links[name] = "TARGET.DAT"
    return renamed, links


def make_directory(path, seed):
    """Writes the directory of `seed`; returns the file-size limit for its
    run under --file-size-limits (None for none)."""
    rng = random.Random(seed)
    files, links = directory_files(rng)
    os.makedirs(path)
    for name, data in files.items():
        with open(os.path.join(path, name), "wb") as out:
            out.write(data)
    for name, target in links.items():
        os.symlink(target, os.path.join(path, name))
    if rng.random() < 0.2:
        return rng.choice([1, 100, 3999, 4000, 4100, 8000, rng.randrange(1, 70000)])
    return None


# Running and comparing.

def snapshot(path):
    """name -> (kind, bytes) of every entry of `path`."""
    entries = {}
    for name in sorted(os.listdir(path)):
        full = os.path.join(path, name)
        if os.path.islink(full):
            entries[name] = ("link", os.readlink(full).encode())
        elif os.path.isfile(full):
            with open(full, "rb") as data:
                entries[name] = ("file", data.read())
        else:
            entries[name] = ("other", b"")
    return entries


def run_in_copy(binary, source, work, label, file_size_limit=None):
    place = os.path.join(work, label)
    shutil.rmtree(place, ignore_errors=True)
    shutil.copytree(source, place, symlinks=True)
    out_path = os.path.join(work, label + ".out")
    err_path = os.path.join(work, label + ".err")

    def limit_file_size():
        if file_size_limit is not None:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        try:
            status = subprocess.run([binary], cwd=place, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=err, timeout=RUN_TIMEOUT_SECONDS,
                                    preexec_fn=limit_file_size).returncode
        except subprocess.TimeoutExpired:
            status = "timed out"
    with open(out_path, "rb") as out, open(err_path, "rb") as err:
        result = {"exit status": status, "standard output": out.read(),
                  "standard error": err.read(), "files": snapshot(place)}
    shutil.rmtree(place)
    os.remove(out_path)
    os.remove(err_path)
    return result


# Where an error report says the run failed: a digest of the source file and
# the line of the call.
LOCATION = re.compile(rb"at address [0-9A-F]{4}:[0-9A-F]{4}")


def first_difference(old, new, compare_stderr):
    """A line on the first way the two runs differ, or None."""
    streams = ("standard output", "standard error") if compare_stderr else ("standard output",)
    if (any(old[s] != new[s] for s in streams) and old["exit status"] == new["exit status"]
            and old["files"] == new["files"]
            and all(LOCATION.sub(b"", old[s]) == LOCATION.sub(b"", new[s]) for s in streams)):
        places = [LOCATION.findall(run["standard output"]) for run in (old, new)]
        return f"only the place named in the error report: {places[0]} against {places[1]}"
    if old["exit status"] != new["exit status"]:
        return f"exit status {old['exit status']} against {new['exit status']}"
    for stream in streams:
        if old[stream] != new[stream]:
            return f"{stream}: {bytes_difference(old[stream], new[stream])}"
    if not compare_stderr:
        # A file-size limit may cut the last line short.
        for line in new["standard error"].splitlines():
            if not line.startswith(b"screenlift: ") and not b"screenlift: ".startswith(line):
                return f"standard error of the second holds a line not the tool's own: {line[:80]!r}"
    old_files, new_files = old["files"], new["files"]
    if sorted(old_files) != sorted(new_files):
        only_old = sorted(set(old_files) - set(new_files))
        only_new = sorted(set(new_files) - set(old_files))
        return f"files only after the first: {only_old}, only after the second: {only_new}"
    for name in sorted(old_files):
        (old_kind, old_bytes), (new_kind, new_bytes) = old_files[name], new_files[name]
        if old_kind != new_kind:
            return f"{name}: a {old_kind} against a {new_kind}"
        if old_bytes != new_bytes:
            return f"{name}: {bytes_difference(old_bytes, new_bytes)}"
    return None


def bytes_difference(old, new):
    at = next((i for i, (a, b) in enumerate(zip(old, new)) if a != b), min(len(old), len(new)))
    return (f"{len(old)} against {len(new)} bytes, first difference at offset {at}: "
            f"{old[at:at + 16].hex(' ') or '(end)'} against {new[at:at + 16].hex(' ') or '(end)'}")


def main():
    parser = argparse.ArgumentParser(
        description="Compare two builds of screenlift on generated game directories.")
    parser.add_argument("old", nargs="?", help="the build to compare against")
    parser.add_argument("new", nargs="?", help="the build under test")
    parser.add_argument("--make", metavar="DIR", help="only write the directories into DIR")
    parser.add_argument("--count", type=int, default=100, help="directories to generate")
    parser.add_argument("--first-seed", type=int, default=1, help="seed of the first directory")
    parser.add_argument("--also", nargs="*", default=[], metavar="DIR",
                        help="existing directories to run in as well")
    parser.add_argument("--keep", metavar="DIR", help="where to write and leave the directories")
    parser.add_argument("--file-size-limits", action="store_true",
                        help="run some directories under a limit on the size of written files")
    parser.add_argument("--compare-stderr", action="store_true",
                        help="compare standard error byte for byte too")
    args = parser.parse_args()
    if args.count < 0:
        parser.error("--count must be 0 or more")
    if args.make:
        for k in range(args.count):
            seed = args.first_seed + k
            place = os.path.join(args.make, f"seed-{seed}")
            shutil.rmtree(place, ignore_errors=True)
            make_directory(place, seed)
        return 0
    if args.old is None or args.new is None:
        parser.error("OLD and NEW are needed unless --make is given")
    binaries = [os.path.abspath(args.old), os.path.abspath(args.new)]
    for binary in binaries:
        if not os.access(binary, os.X_OK):
            parser.error(f"{binary} is not an executable program")
    for directory in args.also:
        if not os.path.isdir(directory):
            parser.error(f"{directory} is not a directory")
    if args.count < 0:
        parser.error("--count must be 0 or more")

    work = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="compare_runs.")
    os.makedirs(work, exist_ok=True)
    sources = [(f"seed {args.first_seed + k}", os.path.join(work, f"seed-{args.first_seed + k}"))
               for k in range(args.count)]
    sources += [(os.path.abspath(d), os.path.abspath(d)) for d in args.also]
    for k, (label, source) in enumerate(sources):
        limit = None
        if k < args.count:
            shutil.rmtree(source, ignore_errors=True)
            limit = make_directory(source, args.first_seed + k)
            if not args.file_size_limits:
                limit = None
        old = run_in_copy(binaries[0], source, work, "run-old", limit)
        new = run_in_copy(binaries[1], source, work, "run-new", limit)
        difference = first_difference(old, new, args.compare_stderr)
        if difference is not None:
            limited = f" (files limited to {limit} bytes)" if limit else ""
            print(f"{label}{limited}: {difference}")
            print(f"the directory is in {source}")
            return 1
        if k < args.count and not args.keep:
            shutil.rmtree(source)
    if not args.keep:
        shutil.rmtree(work)
    compared = "output, standard error" if args.compare_stderr else "output"
    print(f"{len(sources)} directories: the same exit status, {compared} and files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
