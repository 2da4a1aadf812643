# Shared by the reader scripts: turns one reader's values into the canonical
# JSON row form the interoperability tests compare (texts without trailing
# blanks, numbers with the field's decimals, ISO dates, null for blank).
import datetime
import decimal
import json
import sys


def number(v, decimals):
    if v is None:
        return None
    # Readers hand numbers back as int, float or Decimal; a float carries the
    # stored text exactly while it has at most 15 significant digits, which
    # every test value keeps to.
    d = decimal.Decimal(repr(v)) if isinstance(v, float) else decimal.Decimal(v)
    q = decimal.Decimal(1).scaleb(-decimals)
    return str(d.quantize(q, rounding=decimal.ROUND_HALF_UP))


def value(ftype, decimals, v):
    if ftype == 'C':
        return None if v is None else v.rstrip(' ')
    if ftype == 'N':
        return number(v, decimals)
    if ftype == 'D':
        return None if v is None else v.isoformat()
    if ftype == 'T':
        return None if v is None else v.replace(microsecond=0).isoformat()
    if ftype == 'L':
        return v
    if ftype == 'M':
        return '' if v is None else v
    return None if v is None else str(v)


def emit(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + '\n')
