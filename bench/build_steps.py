#!/usr/bin/env python3
"""Where a build's CPU goes: reads the step log of bench/build_step_cpu.sh (wall, user, system,
output per compile or link) and prints the costliest steps and the CPU seconds by kind: each
engine library's compiles, the test programs' compiles, the fuzz replays' compiles, and the links.

    bench/build_steps.py STEP_LOG [--top N]
"""
import argparse
import collections
import re

parser = argparse.ArgumentParser()
parser.add_argument("log")
parser.add_argument("--top", type=int, default=30)
args = parser.parse_args()

steps = []
for text in open(args.log, errors="replace"):
    part = text.rstrip("\n").split("\t")
    if len(part) != 4:
        continue
    try:
        wall, user, system = map(float, part[:3])
    except ValueError:
        continue
    steps.append((user + system, wall, part[3]))


def kind(output):
    """The target an output belongs to and what the step is."""
    match = re.search(r"(?:^|/)CMakeFiles/([^/]+)\.dir/", output)
    if not match:
        name = output.rsplit("/", 1)[-1]
        if name.endswith((".o", ".gch")):
            return "compile: others"
        if name.startswith("test_"):
            return "link: test programs"
        if name.startswith("fuzz_replay"):
            return "link: fuzz replays"
        return "link: programs and others"
    target = match.group(1)
    if target.startswith("test_") or target in ("kestrova_test_headers", "kestrova_testsupport"):
        return "compile: test programs"
    if target.startswith("fuzz_replay") or target == "kestrova_fuzz_replay_main":
        return "compile: fuzz replays"
    if target.startswith("kestrova_") or target in ("KestrovaCmd", "Kestrova"):
        return "compile: engine " + target
    return "compile: " + target


total = sum(s[0] for s in steps)
print(f"{len(steps)} steps, {total:.0f} s CPU")
print(f"{args.top} costliest steps (CPU seconds, wall seconds):")
for cpu, wall, output in sorted(steps, reverse=True)[: args.top]:
    print(f"  {cpu:7.1f} {wall:7.1f}  {output}")
groups = collections.defaultdict(lambda: [0.0, 0])
for cpu, _, output in steps:
    groups[kind(output)][0] += cpu
    groups[kind(output)][1] += 1
summary = collections.defaultdict(lambda: [0.0, 0])
for name, (cpu, count) in groups.items():
    top = "compile: engine libraries" if name.startswith("compile: engine") else name
    summary[top][0] += cpu
    summary[top][1] += count
print("CPU by kind (seconds, steps, share):")
for name, (cpu, count) in sorted(summary.items(), key=lambda g: -g[1][0]):
    print(f"  {cpu:7.0f} {count:4d} {100 * cpu / total:5.1f}%  {name}")
print("engine libraries (seconds, files):")
for name, (cpu, count) in sorted(groups.items(), key=lambda g: -g[1][0]):
    if name.startswith("compile: engine"):
        print(f"  {cpu:7.0f} {count:4d}  {name[len('compile: engine '):]}")
