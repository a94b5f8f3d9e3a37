#!/usr/bin/env python3
"""Fails when a unit includes a header of a higher layer, a project header without its folder, or
when a header shows Firebird's client header to its includers."""
import os
import re
import sys

RANKS = {'platform': 0, 'runtime': 1, 'store': 2, 'cloud': 3, 'notify': 3, 'backup': 4, 'restore': 5,
         'maintenance': 6, 'ui': 7, 'startup': 8, 'service': 8, 'app': 9}
src = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
headers = {f for _, _, fs in os.walk(src) for f in fs if f.endswith('.h')}
include = re.compile(r'#include "([^"]+)"')
firebird = re.compile(r'#include <ibase\.h>')
faults = []
for folder, _, files in os.walk(src):
    layer = os.path.relpath(folder, src).split(os.sep)[0]
    if layer not in RANKS:
        continue
    for name in files:
        if not name.endswith(('.h', '.cpp')):
            continue
        path = os.path.join(folder, name)
        with open(path, encoding='utf-8') as text:
            for number, line in enumerate(text, 1):
                if name.endswith('.h') and firebird.match(line.strip()):
                    faults.append('%s:%d: a header includes ibase.h' % (os.path.relpath(path, src), number))
                found = include.match(line.strip())
                if not found:
                    continue
                target = found.group(1)
                where = '%s:%d' % (os.path.relpath(path, src), number)
                if '/' not in target:
                    if target in headers:
                        faults.append('%s: include "%s" without its folder' % (where, target))
                    continue
                other = target.split('/')[0]
                if other in RANKS and RANKS[other] > RANKS[layer]:
                    faults.append('%s: %s includes %s, a higher layer' % (where, layer, target))
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
