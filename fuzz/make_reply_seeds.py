#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_reply_parser: recorded-style replies of the controller.

Each seed is the byte stream followed by the chunk controls, last chunk first (the fuzzer takes
the controls from the back): a control's low seven bits give the chunk's length, its top bit ends
the exchange by a timeout after that chunk.
"""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "reply_parser")


def reply(command, payload, byte6=1, good=True):
    frame = [0xAA, 0xAA, 1, 0, 0, 1, byte6, command, len(payload)] + list(payload)
    total = sum(frame) & 0xFFFF
    if not good:
        total ^= 0x0101
    return frame + [total >> 8, total & 0xFF]


def seed(name, exchanges):
    """exchanges: list of (bytes, chunk sizes, timed out)."""
    stream, controls = [], []
    for data, sizes, timedOut in exchanges:
        stream += data
        for i, size in enumerate(sizes):
            last = i == len(sizes) - 1
            controls.append(size | (0x80 if last and timedOut else 0))
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(bytes(stream + controls[::-1]))


def chunks(total, size):
    return [size] * (total // size) + ([total % size] if total % size else [])


os.makedirs(HERE, exist_ok=True)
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
