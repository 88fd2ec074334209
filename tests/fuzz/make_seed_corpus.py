#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the fuzzer's seed corpus: the edge cases, encoded the way
update_check.cpp decodes its input (through fuzz_input.h).

The decoder takes every value from the end of the input, most significant
byte first, so each seed is written in decoding order and then reversed.
usage: make_seed_corpus.py [DIRECTORY]   (default: corpus/ beside this file)
"""
import math
import pathlib
import struct
import sys

INITIALIZE, UPDATE = 0, 1
SEPARATE, IN_PLACE, OUTPUT_AHEAD, OUTPUT_BEHIND = range(4)


class Seed:
    def __init__(self):
        self.taken = bytearray()  # in decoding order

    def integer(self, value, low, high):
        span = high - low
        count = max(1, (span.bit_length() + 7) // 8)
        self.taken += (value - low).to_bytes(count, "big")

    def double(self, value):
        self.integer(0, 0, 1)  # sign flag, unused for raw bits
        self.integer(6, 0, 10)  # raw bits
        self.integer(struct.unpack("<Q", struct.pack("<d", value))[0], 0, 2**64 - 1)

    def bits(self, bits):
        self.integer(0, 0, 1)
        self.integer(6, 0, 10)
        self.integer(bits, 0, 2**64 - 1)

    def initialize(self, mode, length, count):
        self.integer(INITIALIZE, 0, 2)
        for p in (mode, length, count):
            self.double(p)

    def update(self, layout=SEPARATE, shift=1, inputs=(), leads=(0, 0)):
        self.integer(UPDATE, 0, 2)
        self.integer(layout, 0, 3)
        self.integer(shift, 1, 40)
        self.integer(leads[0], 0, 7)
        self.integer(leads[1], 0, 7)
        for v in inputs:
            if isinstance(v, int) and not isinstance(v, bool) and v > 2**53:
                self.bits(v)
            else:
                self.double(v)

    def data(self):
        return bytes(reversed(self.taken))


def seeds():
    s = Seed(); s.update(); yield "update_before_initialize", s
    s = Seed(); s.initialize(1, 3, 2); s.update(inputs=[10, 20]); yield "block_fill", s
    s = Seed(); s.initialize(2, 3, 2); s.update(inputs=[10]); yield "broadcast", s
    s = Seed(); s.initialize(0, 3, 2); s.update(inputs=range(1, 7)); yield "one_to_one", s
    s = Seed(); s.initialize(1.9, 2.7, 3.2); s.update(inputs=[1, 2, 3]); yield "fractions", s
    s = Seed(); s.initialize(-1.5, 2, 2); s.update(inputs=[1, 2, 3, 4]); yield "negative_mode", s
    for mode in (0, 1, 2):
        s = Seed(); s.initialize(mode, -2, -3); s.update(inputs=range(6)); yield f"negative_counts_mode_{mode}", s
        s = Seed(); s.initialize(mode, 1e12, 2); s.update(inputs=[1, 2]); yield f"length_1e12_mode_{mode}", s
        s = Seed(); s.initialize(mode, -2147483648.0, 2); s.update(); yield f"lowest_length_mode_{mode}", s
        s = Seed(); s.initialize(mode, -1e9, 3); s.update(); yield f"wrapping_product_mode_{mode}", s
        s = Seed(); s.initialize(mode, 65537, 65537); s.update(); yield f"wraps_to_small_mode_{mode}", s
    s = Seed(); s.initialize(2, 2147483647, 1); s.update(); yield "largest_count", s
    s = Seed(); s.initialize(math.nan, 2, 2); s.update(inputs=[1, 2, 3, 4]); yield "nan_mode", s
    s = Seed(); s.initialize(math.inf, 1, -math.inf); s.update(); yield "infinite_parameters", s
    s = Seed(); s.initialize(1, 3, 0); s.update(); s.initialize(1, 0, 3); s.update(); yield "zero_counts", s
    specials = [0x7FF0000000000001, 0xFFF4000000000000, 0x7FF800000000BEEF, 0x8000000000000000,
                0x7FF0000000000000, 0xFFF0000000000000, 0x0000000000000001, 0x7FEFFFFFFFFFFFFF]
    s = Seed(); s.initialize(0, 8, 1); s.update(inputs=[struct.unpack("<d", struct.pack("<Q", b))[0] for b in specials])
    yield "nan_payloads_zeros_infinities_subnormals", s
    for layout, name in ((IN_PLACE, "in_place"), (OUTPUT_AHEAD, "output_ahead"), (OUTPUT_BEHIND, "output_behind")):
        for mode, length, count in ((0, 40, 1), (1, 3, 8), (2, 30, 1)):
            s = Seed(); s.initialize(mode, length, count)
            s.update(layout=layout, shift=3, inputs=[float(i) for i in range(length * count if mode == 0 else count)])
            yield f"{name}_mode_{mode}", s
    s = Seed(); s.initialize(1, 3, 2); s.update(inputs=[1, 2]); s.initialize(0, 2, 1); s.update(inputs=[3, 4])
    yield "reinitialize", s
    s = Seed(); s.initialize(1, 1, 4096); s.update(inputs=[float(i) for i in range(64)]); yield "block_length_one", s
    s = Seed(); s.initialize(1, 2, 2000); s.update(); yield "block_length_two", s
    s = Seed(); s.initialize(1, 64, 100); s.update(); yield "block_length_64", s
    s = Seed(); s.initialize(2, 8192, 1); s.update(inputs=[-0.0]); yield "broadcast_long", s
    for length in (2, 3, 4, 8, 9, 16, 17, 64):
        for lead in (0, 3, 7):
            s = Seed(); s.initialize(1, length, 200)
            s.update(inputs=[float(i) for i in range(200)], leads=(lead, (lead + 5) % 8))
            yield f"block_fill_length_{length}_lead_{lead}", s
    for lead in (1, 6):
        s = Seed(); s.initialize(0, 300, 1); s.update(inputs=[float(i) for i in range(300)], leads=(lead, 7 - lead))
        yield f"one_to_one_lead_{lead}", s


def main():
    directory = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).parent / "corpus"
    directory.mkdir(parents=True, exist_ok=True)
    for name, seed in seeds():
        (directory / name).write_bytes(seed.data())


if __name__ == "__main__":
    main()
