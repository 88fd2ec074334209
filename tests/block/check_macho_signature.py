#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the ad-hoc code signature of a thin 64-bit Mach-O file, as the
macOS kernel checks each page it maps: the LC_CODE_SIGNATURE blob holds a
CodeDirectory that hashes the file up to the signature, page by page, with
SHA-256 over 4 KiB pages, and every hash must match the file as it is.
Prints what is wrong and where, and exits 1.

usage: check_macho_signature.py FILE
"""
import hashlib
import struct
import sys

MH_MAGIC_64 = 0xFEEDFACF
LC_CODE_SIGNATURE = 0x1D
SUPERBLOB_MAGIC = 0xFADE0CC0
CODEDIRECTORY_MAGIC = 0xFADE0C02
CODEDIRECTORY_SLOT = 0
CS_ADHOC = 0x2
HASH_SHA256 = 2


def check(path):
    data = open(path, "rb").read()
    problems = []
    if len(data) < 32 or struct.unpack_from("<I", data, 0)[0] != MH_MAGIC_64:
        return [f"not a thin 64-bit little-endian Mach-O file"]
    ncmds, sizeofcmds = struct.unpack_from("<II", data, 16)
    offset = 32
    signature = None
    for _ in range(ncmds):
        cmd, cmdsize = struct.unpack_from("<II", data, offset)
        if cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack_from("<II", data, offset + 8)
        offset += cmdsize
    if signature is None:
        return ["no LC_CODE_SIGNATURE: arm64 macOS runs no unsigned code"]
    dataoff, datasize = signature
    if dataoff + datasize > len(data):
        return [f"the signature ({dataoff}+{datasize}) runs past the end of the file ({len(data)} bytes)"]
    magic, _, count = struct.unpack_from(">III", data, dataoff)
    if magic != SUPERBLOB_MAGIC:
        return [f"the signature at {dataoff} starts with {magic:#x}, not an embedded signature blob"]
    directory = None
    for i in range(count):
        slot, blob = struct.unpack_from(">II", data, dataoff + 12 + 8 * i)
        if slot == CODEDIRECTORY_SLOT:
            directory = dataoff + blob
    if directory is None:
        return ["the signature holds no CodeDirectory"]
    (magic, length, version, flags, hash_offset, ident_offset, special_slots, code_slots,
     code_limit, hash_size, hash_type, _, page_log2) = struct.unpack_from(">IIIIIIIIIBBBB", data, directory)
    if magic != CODEDIRECTORY_MAGIC:
        return [f"the CodeDirectory at {directory} starts with {magic:#x}"]
    identifier = data[directory + ident_offset:].split(b"\0", 1)[0].decode("ascii", "replace")
    if not flags & CS_ADHOC:
        problems.append(f"the CodeDirectory's flags {flags:#x} do not mark it ad hoc")
    if hash_type != HASH_SHA256 or hash_size != 32:
        problems.append(f"hash type {hash_type} of {hash_size} bytes, expected SHA-256 (type 2, 32 bytes)")
    if page_log2 != 12:
        problems.append(f"pages of 2^{page_log2} bytes, expected 4 KiB")
    if code_limit != dataoff:
        problems.append(f"it signs the first {code_limit} bytes, but the signature starts at {dataoff}")
    page = 1 << page_log2
    if code_slots != (code_limit + page - 1) // page:
        problems.append(f"{code_slots} page hashes for {code_limit} bytes of {page}-byte pages")
    if problems:
        return problems
    mismatched = []
    for i in range(code_slots):
        stored = data[directory + hash_offset + 32 * i:directory + hash_offset + 32 * (i + 1)]
        actual = hashlib.sha256(data[i * page:min((i + 1) * page, code_limit)]).digest()
        if stored != actual:
            mismatched.append(i)
    if mismatched:
        problems.append(f"{len(mismatched)} of {code_slots} page hashes do not match the file, "
                        f"first page {mismatched[0]} (bytes {mismatched[0] * page}..)")
    if not problems:
        print(f"ok: {path}: ad-hoc signature '{identifier}', {code_slots} SHA-256 page hashes match")
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    problems = check(sys.argv[1])
    for problem in problems:
        print(f"FAIL: {sys.argv[1]}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
