"""Runs `make bench` once and writes its figures into docs/performance.md.

Usage, from the repository on the host (make enters the build root itself):
    python3 bench/performance_doc.py [--jobs N] [--baseline DIR]

The document's prose stays as written. What this replaces:
- the block between "<!-- run: begin -->" and "<!-- run: end -->": the commit measured (with
  "+ changes" when the tree differs from it), the machine (hardware threads, CPU model, memory)
  and the load average just before and just after the run, and the command;
- the fenced block that follows each "<!-- output: NAME -->" line: what `make bench` printed
  under "== NAME" (a program build/bench/NAME or a script bench/NAME).
A marker whose benchmark printed nothing is reported and its block left as it was, and so is
the file when `make bench` fails.
"""
import argparse
import os
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
DOC = ROOT / "docs" / "performance.md"


def run_text(argv):
    return subprocess.run(argv, cwd=ROOT, check=True, capture_output=True, text=True).stdout.strip()


def load_average():
    return " ".join(pathlib.Path("/proc/loadavg").read_text().split()[:3])


def machine():
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), "unknown CPU")
    memory_kib = next(int(line.split()[1]) for line in open("/proc/meminfo")
                      if line.startswith("MemTotal"))
    return f"{os.cpu_count()} hardware threads (nproc {run_text(['nproc'])}), {cpu}, " \
           f"{memory_kib / 2**20:.0f} GiB of memory"


def commit():
    head = run_text(["git", "rev-parse", "--short", "HEAD"])
    changed = run_text(["git", "status", "--porcelain", "--untracked-files=no"])
    return head + (" + changes" if changed else "")


def outputs_by_name(text):
    """{NAME: the lines printed under "== build/bench/NAME" or "== bench/NAME"}."""
    sections, name = {}, None
    for line in text.splitlines():
        if line.startswith("== "):
            name = pathlib.Path(line[3:].strip()).name
            sections[name] = []
        elif name is not None:
            sections[name].append(line)
    return {name: "\n".join(lines).strip("\n") for name, lines in sections.items()}


def fill(doc, run_block, outputs):
    doc = re.sub(r"(<!-- run: begin -->\n).*?(\n<!-- run: end -->)",
                 lambda m: m.group(1) + run_block + m.group(2), doc, flags=re.S)
    missing = []

    def output_block(match):
        name = match.group(2)
        if not outputs.get(name):
            missing.append(name)
            return match.group(0)
        return f"{match.group(1)}```\n{outputs[name]}\n```"

    doc = re.sub(r"(<!-- output: (\S+) -->\n)```\n.*?\n```", output_block, doc, flags=re.S)
    return doc, missing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--baseline", help="another build's module folder, inside this repository")
    options = parser.parse_args()
    command = ["make", "bench", f"JOBS={options.jobs}"]
    if options.baseline:
        command.append(f"BASELINE={options.baseline}")
    measured, before = commit(), load_average()
    run = subprocess.run(command, cwd=ROOT, stdout=subprocess.PIPE, text=True)
    after = load_average()
    if run.returncode != 0:
        sys.stdout.write(run.stdout)
        sys.exit(f"{' '.join(command)} failed; {DOC} left as it was")
    run_block = (f"Commit {measured}; {machine()}; load average (1, 5, 15 min) {before} before "
                 f"the run and {after} after it. Command: `{' '.join(command)}`.")
    doc, missing = fill(DOC.read_text(), run_block, outputs_by_name(run.stdout))
    DOC.write_text(doc)
    print(f"{DOC} written" + (f"; no output for {', '.join(missing)}" if missing else ""))


if __name__ == "__main__":
    main()
