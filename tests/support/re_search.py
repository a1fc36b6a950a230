#!/usr/bin/env python3
"""What Python's re says for extended-expression cases.

Reads one file: the number of names, then that many names, then one pattern per line as
"FOLD HEX" (FOLD 1 for case folding), every name and pattern written as hex. Prints one line
per pattern: a digit 1 or 0 for each name, or "error" and re's reason. A name that is UTF-8
is searched as text; any other name, and the pattern for it, as Latin-1, one character a byte.
"""
import re
import sys


def as_text(data):
    try:
        return data.decode("utf-8"), "utf-8"
    except UnicodeDecodeError:
        return data.decode("latin-1"), "latin-1"


def answers(pattern, fold, names):
    flags = re.DOTALL | (re.IGNORECASE if fold else 0)
    try:
        compiled = {enc: re.compile(pattern.decode(enc), flags) for enc in ("utf-8", "latin-1")}
    except (re.error, UnicodeDecodeError) as error:
        return "error " + str(error)
    digits = []
    for name in names:
        text, encoding = as_text(name)
        digits.append("1" if compiled[encoding].search(text) else "0")
    return "".join(digits)


def main(path):
    with open(path, encoding="ascii") as cases:
        lines = cases.read().split("\n")
    count = int(lines[0])
    names = [bytes.fromhex(line) for line in lines[1 : 1 + count]]
    for line in lines[1 + count :]:
        if line:
            fold, hex_pattern = line.split(" ")
            print(answers(bytes.fromhex(hex_pattern), fold == "1", names))


if __name__ == "__main__":
    main(sys.argv[1])
