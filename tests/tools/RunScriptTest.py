#!/usr/bin/env python3
"""scripts/run builds every tool the README says is built with the game.

  RunScriptTest.py README scripts/run BUILD-DIR

The README names the tools by their place, build/tools/<name>; the targets scripts/run
builds are asked of the build (Ninja) for the link commands they run.
"""

import re
import subprocess
import sys
import unittest

README = RUN = BUILD = None


def readme_tools():
    with open(README, encoding="utf-8") as f:
        return sorted(set(re.findall(r"build/tools/(quill_\w+)", f.read())))


def run_targets():
    with open(RUN, encoding="utf-8") as f:
        for line in f:
            if "--target" in line and not line.lstrip().startswith("#"):
                return line.split("--target", 1)[1].split()
    return []


class RunScriptTest(unittest.TestCase):
    def test_every_tool_the_readme_lists_is_built(self):
        tools = readme_tools()
        self.assertTrue(tools, "the README names no tool under build/tools")
        targets = run_targets()
        self.assertTrue(targets, "scripts/run names no target")
        commands = subprocess.run(
            ["ninja", "-C", BUILD, "-t", "commands", *targets],
            check=True, capture_output=True, text=True).stdout
        built = set(re.findall(r"-o tools/(quill_\w+)", commands))
        self.assertEqual([t for t in tools if t not in built], [],
                         "listed in the README but not built by scripts/run (targets: %s)" % " ".join(targets))


if __name__ == "__main__":
    README, RUN, BUILD = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
