#!/usr/bin/env python3
"""scripts/check-i18n against planted.qml: it reports exactly the lines
marked "flagged" (a bare text in each of the ways one can be written), lets
translated texts, compared state names, glyphs and marked brand names pass,
and fails; on a file without any bare text it passes.

    check_i18n_test.py CHECK_I18N_SCRIPT
"""

import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def run(script, path):
    done = subprocess.run([sys.executable, script, path], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def main(script):
    planted = os.path.join(HERE, "planted.qml")
    with open(planted, encoding="utf-8") as f:
        expected = {n for n, line in enumerate(f.read().split("\n"), 1) if line.rstrip().endswith("// flagged")}
    code, out = run(script, planted)
    reported = {int(m.group(1)) for m in re.finditer(r"planted\.qml:(\d+): ", out)}
    failures = []
    if code != 1:
        failures.append(f"exit code {code}, wanted 1")
    if reported != expected:
        failures.append(f"missed lines {sorted(expected - reported)}, wrongly reported {sorted(reported - expected)}")

    # The same file with the bare texts translated passes.
    with open(planted, encoding="utf-8") as f:
        lines = [line for line in f.read().split("\n") if not line.rstrip().endswith("// flagged")]
    with tempfile.TemporaryDirectory() as tmp:
        clean = os.path.join(tmp, "Clean.qml")
        with open(clean, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        code, clean_out = run(script, clean)
        if code != 0:
            failures.append(f"a file without bare texts fails: {clean_out}")

    if failures:
        print(out)
        for failure in failures:
            print("FAIL:", failure)
        return 1
    print(f"check-i18n: {len(expected)} planted texts reported, nothing else")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
