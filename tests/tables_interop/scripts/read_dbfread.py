# Reads a table with dbfread and prints its fields, then one canonical JSON
# line per row: the live rows in file order, then the deleted rows in file
# order (dbfread keeps the two apart and does not tell their positions).
# Usage: read_dbfread.py TABLE.DBF
import sys

import dbfread

import canon


def main():
    path = sys.argv[1]
    table = dbfread.DBF(path, char_decode_errors='strict')
    fields = [(f.name, f.type, f.length, f.decimal_count) for f in table.fields]
    canon.emit({'fields': [{'name': n, 'type': t, 'length': l, 'decimals': d}
                           for n, t, l, d in fields],
                'encoding': table.encoding,
                'updated': table.date.isoformat() if table.date else None})
    for deleted, records in ((False, table.records), (True, table.deleted)):
        for rec in records:
            canon.emit({'deleted': deleted,
                        'values': [canon.value(t, d, rec[n]) for n, t, l, d in fields]})


main()
