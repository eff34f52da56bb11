#!/usr/bin/env python3
"""Fails on an include that points up a layer or names a file without its folder.

Layers from the bottom: foundation, core, plot, charts, gui, then the
executable and the window module's entry (src/*.cpp). A file may include its
own layer and the layers below it. The plot layer is a plotting library of its
own: it may use the foundation, never core's records. Tcl and Tk are seen only
by the binding (src/gui/tk/), Cairo and Pango only by the plot layer.
"""
import os
import re
import sys

SRC = os.path.join(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..'), 'src')

def layer_of(rel):
    parts = rel.split('/')
    if parts[0] == 'charts' and len(parts) > 1 and parts[1] == 'plot':
        return 'plot'
    return parts[0] if len(parts) > 1 else 'top'

ALLOWED = {
    'foundation': {'foundation'},
    'core': {'foundation', 'core'},
    'plot': {'foundation', 'plot'},
    'charts': {'foundation', 'core', 'plot', 'charts'},
    'gui': {'foundation', 'core', 'plot', 'charts', 'gui'},
    'top': {'foundation', 'core', 'plot', 'charts', 'gui', 'top'},
}
SYSTEM_RULES = [
    (re.compile(r'^(tcl|tk)(Decls|Int|Plat)?\.h$'), lambda rel: rel.startswith('gui/tk/')),
    (re.compile(r'^(cairo|pango)'), lambda rel: rel.startswith('charts/plot/')),
]

quoted = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
angled = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
faults = []
for folder, _, files in os.walk(SRC):
    for name in files:
        if not name.endswith(('.h', '.cpp', '.inc')):
            continue
        path = os.path.join(folder, name)
        rel = os.path.relpath(path, SRC).replace(os.sep, '/')
        here = layer_of(rel)
        with open(path, encoding='utf-8') as f:
            for number, line in enumerate(f, 1):
                m = quoted.match(line)
                if m:
                    target = m.group(1)
                    if not os.path.isfile(os.path.join(SRC, target)):
                        faults.append(f'{rel}:{number}: "{target}" is not named from src/')
                    elif layer_of(target) not in ALLOWED[here]:
                        faults.append(f'{rel}:{number}: {here} includes "{target}" of layer {layer_of(target)}')
                    continue
                m = angled.match(line)
                if m:
                    base = m.group(1).split('/')[-1] if '/' not in m.group(1) else m.group(1).split('/')[0]
                    for pattern, allowed in SYSTEM_RULES:
                        if pattern.match(base) and not allowed(rel):
                            faults.append(f'{rel}:{number}: <{m.group(1)}> outside the layer that may see it')
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
