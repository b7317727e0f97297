#!/usr/bin/env python3
"""Writes password_vectors.txt: password tokens computed outside the library.

The key is folded here by hand from the documented rule and the DES CBC checksum comes from the
openssl command line (legacy provider), so the library's own code plays no part in the vectors.
Each line: the password in hex, a tab, the 12-character token.
"""
import base64
import subprocess

PASSWORDS = [
    b"", b"a", b"secret", b"password", b"12345678", b"123456789", b"abcdefgh1", b"abcdefgh2",
    b"abcdefghijklmnop", b"abcdefghijklmnopq", b"The quick brown fox jumps over", b"\xe4\xf6\xfc\xff\x80",
    b"x" * 40, b"Pa ss;w=rd,%1",
]


def reverse_bits(c):
    return int(f"{c:08b}"[::-1], 2)


def fold(password):
    key = [0] * 8
    for i, c in enumerate(password):
        if i % 16 < 8:
            key[i % 8] ^= (c << 1) & 0xFF
        else:
            key[7 - i % 8] ^= reverse_bits(c)
    return bytes(key)


def checksum(password, key):
    if not password:
        return key
    padded = password + b"\0" * (-len(password) % 8)
    out = subprocess.run(
        ["openssl", "enc", "-des-cbc", "-nopad", "-K", key.hex(), "-iv", key.hex(),
         "-provider", "legacy", "-provider", "default"],
        input=padded, capture_output=True, check=True).stdout
    return out[-8:]


with open("password_vectors.txt", "w") as f:
    for p in PASSWORDS:
        token = base64.b64encode(checksum(p, fold(p))).decode()
        f.write(f"{p.hex()}\t{token}\n")
