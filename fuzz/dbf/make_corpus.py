# Regenerates the seed corpora of the dbf and fpt fuzz targets: small tables
# written by the python "dbf" module (an independent writer), and copies of
# them damaged in the ways a shared folder sees (short files, counts and
# lengths past the end, memo pointers past the memo file).
# Usage: /usr/bin/python3 fuzz/dbf/make_corpus.py   (from the repository root)
import datetime
import decimal
import os
import struct
import tempfile

import dbf

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DBF_OUT = os.path.join(ROOT, 'dbf', 'corpus')
FPT_OUT = os.path.join(ROOT, 'fpt', 'corpus')


def write(folder, name, data):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def table(tmp, name, layout, codepage, rows, deleted=()):
    path = os.path.join(tmp, name + '.dbf')
    t = dbf.Table(path, layout, dbf_type='vfp', codepage=codepage)
    t.open(dbf.READ_WRITE)
    for r in rows:
        t.append(r)
    for i in deleted:
        dbf.delete(t[i])
    t.close()
    dbf_bytes = open(path, 'rb').read()
    fpt = path[:-4] + '.fpt'
    fpt_bytes = open(fpt, 'rb').read() if os.path.exists(fpt) else None
    return dbf_bytes, fpt_bytes


def main():
    with tempfile.TemporaryDirectory() as tmp:
        plain, _ = table(tmp, 'plain', 'KOD C(6); KWOTA N(10,2); DATA D; OK L', 'cp1250',
                         [('A1', decimal.Decimal('12.50'), datetime.date(2026, 1, 31), True),
                          ('B2', decimal.Decimal('-0.01'), None, False)], deleted=(1,))
        memo, fpt = table(tmp, 'memo', 'NAZWA C(8); CZAS T; OPIS M', 'cp1250',
                          [('Żółw', datetime.datetime(2026, 12, 27, 8, 5, 9), 'x' * 150),
                           ('', None, 'gęś')])
        oem, _ = table(tmp, 'oem', 'NAZWA C(10); ILE N(5,0)', 'cp852',
                       [('Łódź'.encode('cp852').decode('cp852'), 7)])
        empty, _ = table(tmp, 'empty', 'KOD C(3)', 'cp1250', [])
        # The types the program only carries through: integer, currency,
        # double, float, nullable fields with the hidden null-flags field.
        other, _ = table(tmp, 'other', 'I1 I; Y1 Y; B1 B; F1 F(10,3); C1 C(5) NULL; N1 N(6,2) NULL; L1 L',
                         'cp1250', [(5, decimal.Decimal('12.3456'), 1.25, 3.5, 'ab', decimal.Decimal('1.5'), True),
                                    (-7, decimal.Decimal('-0.0001'), -2.0, None, None, None, None)])
    write(DBF_OUT, 'plain.dbf', plain)
    write(DBF_OUT, 'memo.dbf', memo)
    write(DBF_OUT, 'oem852.dbf', oem)
    write(DBF_OUT, 'empty.dbf', empty)
    write(DBF_OUT, 'other_types.dbf', other)
    # Damage: a count beyond the file, a header length past the end, a record
    # length that disagrees with the fields, a cut descriptor, a cut row.
    write(DBF_OUT, 'count_beyond.dbf', plain[:4] + struct.pack('<I', 1000) + plain[8:])
    write(DBF_OUT, 'header_past_end.dbf', plain[:8] + struct.pack('<H', 60000) + plain[10:])
    write(DBF_OUT, 'reclen_wrong.dbf', plain[:10] + struct.pack('<H', 3) + plain[12:])
    write(DBF_OUT, 'cut_descriptor.dbf', plain[:32 + 20])
    write(DBF_OUT, 'cut_row.dbf', plain[:len(plain) - 9])
    write(FPT_OUT, 'memo.fpt', fpt)
    write(FPT_OUT, 'next_free_past_end.fpt', struct.pack('>I', 0x7fffffff) + fpt[4:])
    write(FPT_OUT, 'block_size_zero.fpt', fpt[:6] + b'\0\0' + fpt[8:])
    # A block whose length runs past the end of the file.
    bs = struct.unpack('>H', fpt[6:8])[0]
    first = (512 + bs - 1) // bs * bs
    write(FPT_OUT, 'length_past_end.fpt',
          fpt[:first + 4] + struct.pack('>I', 0x10000000) + fpt[first + 8:])
    write(FPT_OUT, 'cut.fpt', fpt[:first + 5])


main()
