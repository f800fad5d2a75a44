#!/usr/bin/env python3
"""Runs scripts/check-layers over small trees planted in a temporary folder.

  CheckLayersTest.py PATH-TO-check-layers
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None

# Every layer includes the ones below it, in each way the build resolves an include;
# the folders beside the layers include anything; a parent folder and its subfolders
# include each other in one direction only; commented-out includes are not followed.
CLEAN = {
    "platform/system/File.h": "#pragma once\n#include <vector>\n",
    "platform/system/File.cpp": '#include "platform/system/File.h"\n#include "File.h"\n',
    "sound/core/SndTypes.h": '#include "platform/system/File.h"\n',
    "sound/core/memory/Pool.h": '#include "../SndTypes.h"\n#include <sound/core/SndTypes.h>\n',
    "sound/plugins/Api.h": '#include "sound/core/memory/Pool.h"\n',
    "sound/plugins/eq/Eq.h": '#include "sound/plugins/Api.h"\n',
    "sound/plugins/builtin/List.cpp": '#include "sound/plugins/eq/Eq.h"\n#include "sound/plugins/Api.h"\n',
    "engine/core/Game.h": '// #include "game/Level.h"\n/* an old note:\n#include "flow/Menu.h"\n*/\n',
    "engine/core/Game.cpp": '#include "Game.h"\n#include "sound/plugins/Api.h"\n#include "missing/Gone.h"\n',
    "game/Level.h": '#include "engine/core/Game.h"\n',
    "flow/Menu.h": '#include "game/Level.h"\n',
    "tools/formats/Writer.cpp": '#include "flow/Menu.h"\n',
    "tests/support/Fake.h": '#include "game/Level.h"\n',
    "tests/flow/MenuTest.cpp": '#include "support/Fake.h"\n#include "tools/formats/Writer.cpp"\n',
    "bench/sound/MixBench.cpp": '#include "flow/Menu.h"\n',
    "fuzz/sound/ReadFuzz.cpp": '#include "tests/support/Fake.h"\n',
}

LOOP_OF_TWO = {
    "sound/a/A.h": '#pragma once\n\n#include "sound/b/B.h"\n',
    "sound/b/B.h": "#pragma once\n",
    "sound/b/B.cpp": '#include "sound/a/A.h"\n',
}

# plugins -> eq -> base -> plugins, through a parent folder and two of its subfolders.
LOOP_OF_THREE = {
    "sound/plugins/Api.h": "#pragma once\n",
    "sound/plugins/List.cpp": '#include "sound/plugins/Api.h"\n#include "sound/plugins/eq/Eq.h"\n',
    "sound/plugins/eq/Eq.h": '#include "sound/plugins/base/Alloc.h"\n',
    "sound/plugins/base/Alloc.h": '#include "sound/plugins/Api.h"\n',
}

KNOWN = "scripts/known-folder-loops"


def case(name, extra, code, expected, absent=()):
    return {"name": name, "files": {**CLEAN, **extra}, "code": code, "expected": expected, "absent": absent}


CASES = [
    case("clean tree passes", {}, 0, ["no upward include, no folder loop"], ["loop:", " includes "]),
    case("platform including sound fails",
         {"platform/audio/Bad.cpp": '#include "platform/system/File.h"\n#include "sound/core/SndTypes.h"\n'}, 1,
         ["platform/audio/Bad.cpp:2: platform includes sound/core/SndTypes.h, which is in sound, above it",
          "1 upward include(s), 0 folder loop(s)"]),
    case("sound including a game header fails",
         {"sound/core/memory/Pool.cpp": '#include "game/Level.h"\n'}, 1,
         ["sound/core/memory/Pool.cpp:1: sound includes game/Level.h"]),
    case("a relative include is judged by where it lands",
         {"engine/core/Up.cpp": '#include "../../flow/Menu.h"\n'}, 1,
         ["engine/core/Up.cpp:1: engine includes flow/Menu.h"]),
    case("an angle-bracket include of the tree counts",
         {"game/Up.cpp": "#include <flow/Menu.h>\n"}, 1, ["game/Up.cpp:1: game includes flow/Menu.h"]),
    case("a comment opener inside a string hides nothing",
         {"sound/core/Glob.cpp": 'const char* kAll = "media/*"; // all of it\n#include "game/Level.h"\n'}, 1,
         ["sound/core/Glob.cpp:2: sound includes game/Level.h"]),
    case("a layer including the tools fails",
         {"flow/Tool.cpp": '#include "tools/formats/Writer.cpp"\n'}, 1,
         ["flow/Tool.cpp:1: flow includes tools/formats/Writer.cpp, which is in tools"]),
    case("a loop of two folders fails and is printed", LOOP_OF_TWO, 1,
         ["folder loop: sound/a -> sound/b -> sound/a\n"
          '  sound/a -> sound/b: sound/a/A.h:3: #include "sound/b/B.h"\n'
          '  sound/b -> sound/a: sound/b/B.cpp:1: #include "sound/a/A.h"\n',
          "0 upward include(s), 1 folder loop(s)"]),
    case("a loop through subfolders fails and is printed", LOOP_OF_THREE, 1,
         ["folder loop: sound/plugins -> sound/plugins/eq -> sound/plugins/base -> sound/plugins\n"
          '  sound/plugins -> sound/plugins/eq: sound/plugins/List.cpp:2: #include "sound/plugins/eq/Eq.h"\n'
          '  sound/plugins/eq -> sound/plugins/base: sound/plugins/eq/Eq.h:1: '
          '#include "sound/plugins/base/Alloc.h"\n'
          '  sound/plugins/base -> sound/plugins: sound/plugins/base/Alloc.h:1: #include "sound/plugins/Api.h"\n']),
    case("a loop among test folders fails",
         {"tests/a/A.h": '#include "tests/b/B.h"\n', "tests/b/B.h": '#include "tests/a/A.h"\n'}, 1,
         ["folder loop: tests/a -> tests/b -> tests/a"]),
    case("a known loop is printed and passes",
         {**LOOP_OF_TWO, KNOWN: "# being taken apart\nsound/a sound/b/\n"}, 0,
         ["known folder loop (scripts/known-folder-loops:2): sound/a -> sound/b -> sound/a",
          "(1 known)"], ["folder loop: sound/a"]),
    case("a known line no longer looping fails",
         {KNOWN: "sound/a sound/b\n"}, 1,
         ["scripts/known-folder-loops:1: these folders no longer loop: remove the line"]),
    case("a loop reaching past a known line fails",
         {**LOOP_OF_THREE, KNOWN: "sound/plugins sound/plugins/eq\n"}, 1,
         ["folder loop: sound/plugins -> sound/plugins/eq -> sound/plugins/base -> sound/plugins",
          "scripts/known-folder-loops:1: these folders no longer loop"]),
]


class CheckLayersTest(unittest.TestCase):
    def test_planted_trees(self):
        for c in CASES:
            with self.subTest(c["name"]), tempfile.TemporaryDirectory(prefix="quill-check-layers-") as root:
                for path, text in c["files"].items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                        f.write(text)
                run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
                output = run.stdout + run.stderr
                self.assertEqual(run.returncode, c["code"], output)
                for text in c["expected"]:
                    self.assertIn(text, output)
                for text in c["absent"]:
                    self.assertNotIn(text, output)

    def test_a_missing_root_is_a_usage_error(self):
        with tempfile.TemporaryDirectory(prefix="quill-check-layers-") as root:
            run = subprocess.run([sys.executable, SCRIPT, os.path.join(root, "nowhere")], capture_output=True,
                                 text=True)
        self.assertEqual(run.returncode, 2)
        self.assertIn("is not a folder", run.stderr)


if __name__ == "__main__":
    SCRIPT = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
