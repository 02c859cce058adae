#!/usr/bin/env python3
"""7z archives as other tools write them, for the reader's tests.

  foreign_7z.py solid-mode SRC OUT [--bad-crc]
      SRC's tree in one solid LZMA2 folder, the way a Python 7z library
      writes it: files carry the POSIX permission bits in their attributes
      without the file-type bits (0644, not 0100644), folders 040755. With
      --bad-crc every file's stored CRC is wrong.
  foreign_7z.py unclaimed-data OUT
  foreign_7z.py stray-name OUT
      Headers whose CRCs are all right and whose structure is wrong: a
      packed stream of data that no item claims, a name of no item (7-Zip:
      "Headers Error"). A lenient reader takes either for an empty archive.

Only Python's own struct, lzma and zlib modules.
"""
import lzma
import os
import struct
import sys
import zlib

K_END, K_HEADER, K_MAIN, K_FILES, K_PACK, K_UNPACK, K_SUB = 0, 1, 4, 5, 6, 7, 8
K_SIZE, K_CRC, K_FOLDER, K_UNPACK_SIZE, K_NUM_UNPACK = 9, 10, 11, 12, 13
K_EMPTY_STREAM, K_EMPTY_FILE, K_NAME, K_MTIME, K_ATTRIB, K_ENCODED = 14, 15, 17, 20, 21, 23
ATTR_DIR, ATTR_ARCHIVE, ATTR_UNIX = 0x10, 0x20, 0x8000


def number(v):
    """The format's variable-length number."""
    for n in range(8):
        if v < (1 << (7 * (n + 1))):
            high = v >> (8 * n)
            first = (0xFF00 >> n) & 0xFF | high
            return bytes([first & 0xFF]) + (v & ((1 << (8 * n)) - 1)).to_bytes(n, "little")
    return b"\xff" + v.to_bytes(8, "little")


def bits(flags):
    out = bytearray((len(flags) + 7) // 8)
    for i, f in enumerate(flags):
        if f:
            out[i // 8] |= 0x80 >> (i % 8)
    return bytes(out)


def lzma2(data):
    raw = lzma.compress(data, format=lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_LZMA2, "preset": 6}])
    return raw, bytes([0x18])  # dictionary property: 16 MiB is enough for any test


def folder_record(coder_id, props, unpack_size, crc):
    rec = bytes([K_FOLDER]) + number(1) + b"\x00" + number(1)
    rec += bytes([len(coder_id) | 0x20]) + coder_id + number(len(props)) + props
    rec += bytes([K_UNPACK_SIZE]) + number(unpack_size)
    if crc is not None:
        rec += bytes([K_CRC, 1]) + struct.pack("<I", crc)
    return rec + bytes([K_END])


def property_block(pid, payload):
    return bytes([pid]) + number(len(payload)) + payload


def archive(packed, header):
    """Signature header, packed streams, then `header` packed as LZMA2 with its encoded-header record."""
    hp, hprops = lzma2(header)
    record = bytes([K_ENCODED, K_PACK]) + number(len(packed)) + number(1) + bytes([K_SIZE]) + number(len(hp))
    record += bytes([K_END, K_UNPACK]) + folder_record(b"\x21", hprops, len(header), zlib.crc32(header)) + bytes([K_END])
    start = struct.pack("<QQI", len(packed) + len(hp), len(record), zlib.crc32(record))
    return b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<I", zlib.crc32(start)) + start + packed + hp + record


def files_info(entries):
    """entries: (name, is_dir, size, mtime, attrib); the files without data are the empty ones."""
    empty = [is_dir or size == 0 for _, is_dir, size, _, _ in entries]
    out = bytes([K_FILES]) + number(len(entries))
    if any(empty):
        out += property_block(K_EMPTY_STREAM, bits(empty))
        out += property_block(K_EMPTY_FILE, bits([not e[1] for e, em in zip(entries, empty) if em]))
    names = b"\x00" + b"".join(n.encode("utf-16-le") + b"\x00\x00" for n, _, _, _, _ in entries)
    out += property_block(K_NAME, names)
    times = b"\x01\x00" + b"".join(struct.pack("<Q", int(t * 10**7) + 116444736000000000) for *_, t, _ in entries)
    out += property_block(K_MTIME, times)
    out += property_block(K_ATTRIB, b"\x01\x00" + b"".join(struct.pack("<I", a) for *_, a in entries))
    return out + bytes([K_END])


def solid_mode(src, out, bad_crc):
    entries, data = [], []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(dirs) + sorted(files):
            path = os.path.join(root, name)
            st = os.lstat(path)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            perm = st.st_mode & 0o7777
            if os.path.isdir(path):
                entries.append((rel, True, 0, st.st_mtime, ATTR_DIR | ATTR_UNIX | (0o040000 | perm) << 16))
            else:
                content = open(path, "rb").read()
                # The permission bits alone: no S_IFREG.
                entries.append((rel, False, len(content), st.st_mtime, ATTR_ARCHIVE | ATTR_UNIX | perm << 16))
                if content:
                    data.append(content)
    whole = b"".join(data)
    packed, props = lzma2(whole)
    header = bytes([K_HEADER, K_MAIN, K_PACK]) + number(0) + number(1) + bytes([K_SIZE]) + number(len(packed))
    header += bytes([K_END, K_UNPACK]) + folder_record(b"\x21", props, len(whole), None)
    header += bytes([K_SUB, K_NUM_UNPACK]) + number(len(data))
    if len(data) > 1:
        header += bytes([K_SIZE]) + b"".join(number(len(d)) for d in data[:-1])
    crcs = [zlib.crc32(d) ^ (0x5A5A5A5A if bad_crc else 0) for d in data]
    header += bytes([K_CRC, 1]) + b"".join(struct.pack("<I", c) for c in crcs) + bytes([K_END, K_END])
    header += files_info(entries) + bytes([K_END])
    with open(out, "wb") as f:
        f.write(archive(packed, header))


def unclaimed_data(out):
    content = b"Data nikomu nepatri.\n" * 40
    packed, props = lzma2(content)
    header = bytes([K_HEADER, K_MAIN, K_PACK]) + number(0) + number(1) + bytes([K_SIZE]) + number(len(packed))
    header += bytes([K_END, K_UNPACK]) + folder_record(b"\x21", props, len(content), zlib.crc32(content))
    header += bytes([K_END]) + bytes([K_FILES]) + number(0) + bytes([K_END, K_END])
    with open(out, "wb") as f:
        f.write(archive(packed, header))


def stray_name(out):
    names = b"\x00" + "data.txt".encode("utf-16-le") + b"\x00\x00"
    header = bytes([K_HEADER, K_FILES]) + number(0) + property_block(K_NAME, names) + bytes([K_END, K_END])
    with open(out, "wb") as f:
        f.write(archive(b"", header))


def main(argv):
    if len(argv) >= 3 and argv[0] == "solid-mode":
        solid_mode(argv[1], argv[2], "--bad-crc" in argv[3:])
    elif len(argv) == 2 and argv[0] == "unclaimed-data":
        unclaimed_data(argv[1])
    elif len(argv) == 2 and argv[0] == "stray-name":
        stray_name(argv[1])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
