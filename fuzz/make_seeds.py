#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed corpora of the reply parser and history fuzzers into fuzz/corpus/.

fuzz/corpus/language_strings/ is kept by hand (the shipped lang_00.ini and a few small files).
"""
import os

FUZZ = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(FUZZ)


def reply(command, payload, byte6=1, good=True):
    frame = [0xAA, 0xAA, 1, 0, 0, 1, byte6, command, len(payload)] + list(payload)
    total = sum(frame) & 0xFFFF
    if not good:
        total ^= 0x0101
    return frame + [total >> 8, total & 0xFF]


def write(target, name, data):
    folder = os.path.join(FUZZ, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


# Reply parser: recorded-style replies of the controller. Each seed is the byte stream followed
# by the chunk controls, last chunk first (the fuzzer takes the controls from the back): a
# control's low seven bits give the chunk's length, its top bit ends the exchange by a timeout
# after that chunk.
def seed(name, exchanges):
    """exchanges: list of (bytes, chunk sizes, timed out)."""
    stream, controls = [], []
    for data, sizes, timedOut in exchanges:
        stream += data
        for i, size in enumerate(sizes):
            last = i == len(sizes) - 1
            controls.append(size | (0x80 if last and timedOut else 0))
    write("reply_parser", name, bytes(stream + controls[::-1]))


def chunks(total, size):
    return [size] * (total // size) + ([total % size] if total % size else [])


table = reply(0x12, [0x10 + i for i in range(47)])
seed("pointer_table", [(table, chunks(len(table), 127), False)])
block = reply(0x06, [0xEF, 0, 0x12, 0x40] + [0x13, 5, 0x17, 0x10, 0x20, 0x30, 1, 96, 13, 172, 2, 0,
                                             13, 152, 1, 242])
seed("data_block_in_pieces", [(block, chunks(len(block), 5), False)])
energy = reply(0x06, [0x19, 5, 0x23, 0, 4, 210, 0, 0])
seed("energy_block", [(energy + [0x17, 0xAA], [len(energy) + 2], False)])
pointer = reply(0x08, [3, 7, 0x01, 0x2C])
seed("pointer_entry", [(pointer, [len(pointer)], False)])
nak = reply(0x06, [], byte6=4)
seed("nak", [(nak, [len(nak)], False)])
bad = reply(0x06, [1, 2, 3], good=False)
seed("bad_checksum", [(bad, [len(bad)], False)])
full = reply(0x06, [0xAA if i % 10 == 0 else i for i in range(139)])
seed("full_buffer", [(full, chunks(len(full), 100), False)])
oversized = [0xAA, 0xAA, 1, 0, 0, 1, 1, 0x06, 0xF0] + [0x22] * 40
noisy = [0x00, 0x55, 0xAA, 0x17, 0xFF] + reply(0x00, [])
seed("noisy_after_timeout", [(oversized, [30, 19], True), (block[:12], [12], True),
                             (noisy, [7, len(noisy) - 7], False)])


# History loader and export: a flags byte (1 no filler records, 2 open the .ped file, 4 no .phd
# file, 8 no .ped file), the .phd text, the line "====", the .ped text.
def history(name, flags, data, energy):
    seedBytes = bytes([flags]) + data + b"====\n" + energy
    for target in ("history_loader", "text_export"):
        write(target, name, seedBytes)


def sampleLines(first, last):
    with open(os.path.join(ROOT, "samples", "Quarex_140401_18h30m00.phd"), "rb") as f:
        return b"".join(f.readlines()[first:last])


def energyLines(first, last):
    with open(os.path.join(ROOT, "samples", "Quarex_140401_18h30m00.ped"), "rb") as f:
        return b"".join(f.readlines()[first:last])


# Around a change of day (line 75 of the sample file is the first of 20 March 2014).
aroundDayChange = sampleLines(66, 82)
history("sample_pair", 0, aroundDayChange, energyLines(0, 12))
history("sample_pair_opened_as_ped", 2, aroundDayChange, energyLines(360, 372))
history("sample_pair_no_sample", 1, aroundDayChange, energyLines(0, 4))
history("data_file_alone", 8, sampleLines(0, 10), b"")
history("energy_file_alone", 2 | 4, b"", energyLines(700, 730))
history("named_file_missing", 4, b"", energyLines(0, 3))
# Hour 23 and hour 0 at a change of day, 31 April, leading zeros, a value above 255, a negative
# one, too few and too many numbers, a tab, a line longer than a read, LF-only lines.
history("odd_lines", 0,
        b"20 3 25 35 80 0 1 41 21 9 1 135 19 222 1 135 9 5 2 45 9 11 2 0 9 0 2 0 16 0 0 0 \r\n"
        b"20 3 32 0 16 0 0 60 20 174 0 0 19 135 0 0 8 254 0 0 8 250 0 0 8 0 0 0 9 1 255 255 \n"
        b"20 4 49 16 0 0 001 0300 -1 7 \n"
        b"20 4\t5 16 0 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 \n"
        b"\n"
        + b"20 4 6 " + b"1 " * 130 + b"\n",
        b"18 4 1 0 21 66 0 0 \n18 255 2 0 12 134 0 0 \n18 4 49 0 1 1 1 1 \n255 255 255 0 0 0 0 0 \n")
# Enough changes of day to reach the last slots, more lines than a data file holds, more energy
# lines than there are energy slots.
history("slots_full", 0, b"".join(b"  %d \n" % (1 + i % 2) for i in range(700)), b"")
history("lines_beyond_capacity", 1, b"  1 \n" * 1030, b"1 1 1 \n" * 740)


# Input reports: a flags byte (1: first kind of adapter), then items: 0 and a report, 1 + 4k and
# a report delivered k + 1 times (0xFD: 16,384 times), 2 a take once every report has been
# handled, 3 a take at once.
def reports(name, flags, items):
    write("input_reports", name, bytes([flags] + [b for item in items for b in item]))


ONE, MANY, TAKE, TAKE_NOW, FLOOD = 0, 1, 2, 3, 0xFD
reports("second_kind", 0, [
    [ONE, 0, 0x33, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47],
    [ONE, 0, 0x30, 1, 2, 3, 4, 5, 6, 7],
    [TAKE],
    [ONE, 0, 0x3F, 0xAA, 0xAA, 1, 0, 0, 1, 1],
    [TAKE_NOW],
    [ONE, 0, 0x32, 0x06, 0x08, 0, 0, 0, 0, 0],
])
reports("first_kind", 1, [
    [ONE, 0, 0x41, 0x00, 0x42, 0x43],
    [ONE, 0, 0x41, 0x42, 0x43, 0x44],
    [TAKE_NOW],
    [ONE, 0, 0xAA, 0xAA, 0x01, 0x00],
])
reports("more_than_pending_holds", 0, [
    [FLOOD, 0, 0x37, 1, 2, 3, 4, 5, 6, 7],
    [TAKE],
    [ONE, 0, 0x31, 0x55, 0, 0, 0, 0, 0, 0],
])
reports("takes_while_reading", 0, [
    [MANY | (60 << 2), 0, 0x35, 9, 8, 7, 6, 5, 0, 0],
    [TAKE_NOW], [TAKE_NOW],
    [MANY | (20 << 2), 0, 0x34, 1, 1, 2, 2, 0, 0, 0],
    [TAKE_NOW], [TAKE],
])
