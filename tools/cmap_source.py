"""Reads the CMap resource files of poppler-data into plain Python maps (code -> list of values)."""
import re

_TOKEN = re.compile(r"<[0-9A-Fa-f\s]*>|\[|\]|/?[^\s<>\[\]/]+")


def _hex_bytes(token):
    digits = re.sub(r"\s", "", token[1:-1])
    return bytes.fromhex(digits)


def _code(token):
    return int.from_bytes(_hex_bytes(token), "big")


def _utf16(token):
    raw = _hex_bytes(token)
    units = [int.from_bytes(raw[i:i + 2], "big") for i in range(0, len(raw), 2)]
    out, i = [], 0
    while i < len(units):
        u = units[i]
        if 0xD800 <= u <= 0xDBFF and i + 1 < len(units):
            out.append(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00))
            i += 2
        else:
            out.append(u)
            i += 1
    return out


def read_cmap(path):
    """Returns (usecmap name or None, {code: [values]}) for bf and cid sections of one CMap file."""
    text = "\n".join(line.split("%", 1)[0] for line in open(path, encoding="latin-1"))
    tokens = _TOKEN.findall(text)
    entries, base, i = {}, None, 0
    while i < len(tokens):
        tok = tokens[i]
        if tok == "usecmap":
            base = tokens[i - 1].lstrip("/")
        elif tok in ("beginbfchar", "begincidchar"):
            i += 1
            while tokens[i] not in ("endbfchar", "endcidchar"):
                src, dst = tokens[i], tokens[i + 1]
                entries[_code(src)] = _utf16(dst) if tok == "beginbfchar" else [int(dst)]
                i += 2
        elif tok in ("beginbfrange", "begincidrange"):
            i += 1
            while tokens[i] not in ("endbfrange", "endcidrange"):
                lo, hi = _code(tokens[i]), _code(tokens[i + 1])
                if tok == "begincidrange":
                    start = int(tokens[i + 2])
                    for c in range(lo, hi + 1):
                        entries[c] = [start + c - lo]
                    i += 3
                elif tokens[i + 2] == "[":
                    j, c = i + 3, lo
                    while tokens[j] != "]":
                        entries[c] = _utf16(tokens[j])
                        c += 1
                        j += 1
                    i = j + 1
                else:
                    dst = _utf16(tokens[i + 2])
                    for c in range(lo, hi + 1):
                        entries[c] = dst[:-1] + [dst[-1] + c - lo]
                    i += 3
        i += 1
    return base, entries
