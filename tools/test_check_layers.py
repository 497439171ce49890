#!/usr/bin/env python3
"""The layer check on small planted trees: clean, an upward include, a peer include, a test include."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def run(files):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, 'tools'))
        shutil.copy(os.path.join(HERE, 'layers.txt'), os.path.join(root, 'tools', 'layers.txt'))
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
                f.write(text)
        done = subprocess.run([sys.executable, os.path.join(HERE, 'check_layers.py'), '--root', root],
                              capture_output=True, text=True)
        return done.returncode, done.stdout


BASE = {'engine/world.h': '#pragma once\n', 'storage/game_data.h': '#include "engine/world.h"\n',
        'ui/panel.h': '#include "storage/game_data.h"\n'}
CASES = [
    ('clean', {}, 0, ''),
    ('upward include', {'storage/game_data.cpp': '#include "ui/panel.h"\n'}, 1, 'of a higher layer (ui over storage)'),
    ('cycle', {'storage/game_data.cpp': '#include "ui/panel.h"\n'}, 1, 'folder cycle: storage -> ui -> storage'),
    ('peer include', {'apps/pack/pack.cpp': '#include "apps/devserver/db.h"\n'}, 1, 'of a peer'),
    ('test of a low folder reaching up', {'tests/storage/t.cpp': '#include "ui/panel.h"\n'}, 1, 'tests/storage/t.cpp:1'),
    ('test of its own folder', {'tests/ui/t.cpp': '#include "ui/panel.h"\n#include "tests/support/w.h"\n'}, 0, ''),
]

failed = 0
for name, extra, want_rc, want_text in CASES:
    rc, out = run({**BASE, **extra})
    if rc != want_rc or want_text not in out:
        failed += 1
        print(f'FAIL {name}: exit {rc} (wanted {want_rc}), output:\n{out}')
print(f'{len(CASES) - failed} passed, {failed} failed')
sys.exit(1 if failed else 0)
