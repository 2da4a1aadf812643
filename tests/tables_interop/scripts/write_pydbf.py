# Writes a table with the python "dbf" module from a JSON description on
# stdin: {"codepage": "cp1250", "fields": [{"name","type","length","decimals"}],
# "rows": [{"deleted": bool, "values": [...]}]}, values in the canonical form.
# "codepage" is a codec name or a header mark (an integer): the module writes
# 852 under a dBase mark by default, so the tests give the mark they mean.
# Usage: write_pydbf.py TABLE.DBF < description.json
import datetime
import decimal
import json
import sys

import dbf


def spec(f):
    t = f['type']
    if t in ('C',):
        return '%s C(%d)' % (f['name'], f['length'])
    if t == 'N':
        return '%s N(%d,%d)' % (f['name'], f['length'], f['decimals'])
    return '%s %s' % (f['name'], t)


def convert(f, v):
    if v is None:
        return None
    t = f['type']
    if t == 'N':
        return decimal.Decimal(v)
    if t == 'D':
        return datetime.date.fromisoformat(v)
    if t == 'T':
        return datetime.datetime.fromisoformat(v)
    return v


def main():
    desc = json.load(sys.stdin)
    table = dbf.Table(sys.argv[1], '; '.join(spec(f) for f in desc['fields']),
                      dbf_type='vfp', codepage=desc['codepage'])
    table.open(dbf.READ_WRITE)
    for row in desc['rows']:
        table.append(tuple(convert(f, v) for f, v in zip(desc['fields'], row['values'])))
        if row['deleted']:
            dbf.delete(table[-1])
    table.close()


main()
