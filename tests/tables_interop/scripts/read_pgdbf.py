# Runs pgdbf on a table and turns the COPY block of its output into canonical
# JSON lines (pgdbf leaves deleted rows out). Usage:
# read_pgdbf.py TABLE.DBF MEMO.FPT ENCODING
import datetime
import re
import subprocess
import sys

import canon


def unescape(s):
    if s == '\\N':
        return None
    out, i = [], 0
    while i < len(s):
        c = s[i]
        if c == '\\' and i + 1 < len(s):
            n = s[i + 1]
            out.append({'t': '\t', 'n': '\n', 'r': '\r', '\\': '\\'}.get(n, n))
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def cell(pgtype, s):
    if pgtype == 'TEXT':
        return '' if s is None else s
    if s is None:
        return None
    if pgtype.startswith('VARCHAR') or pgtype.startswith('CHAR'):
        return s.rstrip(' ')
    if pgtype.startswith('NUMERIC'):
        m = re.match(r'NUMERIC\(\d+, (\d+)\)', pgtype)
        return canon.number(s, int(m.group(1)) if m else 0)
    if pgtype == 'BOOLEAN':
        return s == 't'
    if pgtype == 'TIMESTAMP':
        # pgdbf writes PostgreSQL's Julian-day form "J2461402 15:30:05".
        m = re.match(r'J(\d+) (\d\d:\d\d:\d\d)', s)
        if m:
            day = datetime.date.fromordinal(int(m.group(1)) - 1721425)
            return day.isoformat() + 'T' + m.group(2)
        return s.replace(' ', 'T')
    return s


def main():
    table, memo, encoding = sys.argv[1:4]
    args = ['/usr/bin/pgdbf', '-P', '-s', encoding]
    if memo:
        args += ['-m', memo]
    out = subprocess.run(args + [table], check=True, capture_output=True).stdout.decode('utf-8')
    lines = out.split('\n')
    types = []
    # The CREATE TABLE line gives the column types pgdbf chose.
    for line in lines:
        if line.startswith('CREATE TABLE'):
            body = line[line.index('(') + 1:line.rindex(')')]
            cols = re.findall(r'(\w+) ([A-Z]+(?:\([^)]*\))?)', body)
            types = [t for n, t in cols]
            canon.emit({'columns': [n for n, t in cols], 'types': types})
    copying = False
    for line in lines:
        if line.startswith('COPY ') or line.startswith('\\COPY '):
            copying = True
            continue
        if not copying:
            continue
        if line == '\\.':
            break
        cells = [unescape(c) for c in line.split('\t')]
        canon.emit({'deleted': False,
                    'values': [cell(t, c) for t, c in zip(types, cells)]})


main()
