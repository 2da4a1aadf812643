# Regenerates the seed corpus of the write-path fuzz target: a table with a
# text and a memo field and its memo file, written byte by byte from the
# format's public description, and copies with a damaged memo header (a
# next-free block of 0xFFFFFFFF, one past the file), a memo length past the
# file and a count past the rows. Each seed is the table's length (two bytes,
# little-endian), the table, then the memo file.
# Usage: /usr/bin/python3 fuzz/write/make_corpus.py   (from the repository root)
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
BLOCK = 64


def table(rows, exclusive=False, count=None):
    fields = [(b'KOD', b'C', 10), (b'OPIS', b'M', 4)]
    header_len = 32 + 32 * len(fields) + 1 + 263
    record_len = 1 + sum(w for _, _, w in fields)
    head = struct.pack('<BBBBIHH', 0x31 if exclusive else 0x30, 124, 12, 27,
                       len(rows) if count is None else count, header_len, record_len)
    head += b'\0' * 16 + bytes([0x02, 0xC8]) + b'\0\0'
    offset = 1
    for name, typ, width in fields:
        head += name.ljust(11, b'\0') + typ + struct.pack('<I', offset) + bytes([width, 0, 0]) + b'\0' * 13
        offset += width
    head += b'\x0D' + b'\0' * 263
    body = b''
    for kod, block in rows:
        body += b' ' + kod.ljust(10) + struct.pack('<I', block)
    return head + body + b'\x1A'


def memo(texts, next_free=None):
    blocks = []
    at = 512 // BLOCK
    pointers = []
    for t in texts:
        run = struct.pack('>II', 1, len(t)) + t
        run += b'\0' * (-len(run) % BLOCK)
        pointers.append(at)
        at += len(run) // BLOCK
        blocks.append(run)
    head = struct.pack('>I', at if next_free is None else next_free) + b'\0\0' + struct.pack('>H', BLOCK)
    return head + b'\0' * (512 - len(head)) + b''.join(blocks), pointers


def seed(name, dbf, fpt):
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(struct.pack('<H', len(dbf)) + dbf + fpt)


def main():
    os.makedirs(OUT, exist_ok=True)
    texts = [b'pierwsza notatka', b'x' * 150]
    fpt, ptr = memo(texts)
    rows = [(b'A1', ptr[0]), (b'B2', ptr[1]), (b'C3', 0)]
    seed('whole.bin', table(rows), fpt)
    seed('whole_exclusive.bin', table(rows, exclusive=True), fpt)
    seed('next_free_max.bin', table(rows), memo(texts, 0xFFFFFFFF)[0])
    seed('next_free_max_exclusive.bin', table(rows, exclusive=True), memo(texts, 0xFFFFFFFF)[0])
    seed('next_free_past_end.bin', table(rows), memo(texts, 4000)[0])
    long_len = bytearray(fpt)
    long_len[ptr[0] * BLOCK + 4:ptr[0] * BLOCK + 8] = struct.pack('>I', 0x60000000)
    seed('memo_length_past_end.bin', table(rows), bytes(long_len))
    seed('pointer_past_end.bin', table([(b'A1', 9999), (b'B2', ptr[1])]), fpt)
    seed('count_past_rows.bin', table(rows, count=40), fpt)
    seed('no_memo_file.bin', table(rows), b'')


main()
