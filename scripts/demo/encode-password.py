#!/usr/bin/env python3
"""Encodes a database password the way the point-of-sale server stores it in
config.xml (the db_pass element). Reads the password from standard input (one
line, UTF-8), so it never appears on a command line, and prints the encoded
text. The key, the multiplier and the code page are the server's settings.

The demo generator's only copy of the encoder; it gives way to the program's
own encoder tool once that exists.
"""
import sys

KEY = 0x2F6B9A41
MULTIPLIER = 0x0019660D
CODE_PAGE = "cp1250"


def walk(data: bytearray, key: int) -> bytearray:
    # XOR the key (little-endian) into the four bytes at each original
    # position, advancing the key after each; the four blanks appended past the
    # end are cut off again.
    length = len(data)
    buf = data + b"    "
    for i in range(length):
        for j in range(4):
            buf[i + j] ^= (key >> (8 * j)) & 0xFF
        key = (key * MULTIPLIER) & 0xFFFFFFFF
    return buf[:length]


def encode(password: str) -> str:
    swapped = ((KEY << 16) | (KEY >> 16)) & 0xFFFFFFFF
    data = walk(bytearray(password.encode(CODE_PAGE)), KEY)
    data.reverse()
    data = walk(data, swapped)
    return "".join(chr(65 + (b >> 4)) + chr(65 + (b & 15)) for b in data)


if __name__ == "__main__":
    line = sys.stdin.readline().rstrip("\r\n")
    print(encode(line))
