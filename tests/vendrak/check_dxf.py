#!/usr/bin/env python3
# Reads a DXF written by the host stand-in with ezdxf, an independent DXF reader, and checks it against
# expectations, one per line of the expectation file:
#   audit                           ezdxf's audit reports no errors
#   count <query> <n>               the model space holds n entities matching the ezdxf query
#   value <query> <i> <attr> <v...> attribute (dotted path, "()" calls it) of the i-th match equals the
#                                   numbers v (exactly), or the text after the attribute
#   layer <name>                    the layer table holds the layer
#   appid <name>                    the application table holds the application
#   xdata <query> <i> <app> <tags>  the extended data of app on the i-th match is exactly the tags, each
#                                   "code=value", separated by "|" (nothing after app: no data)
#   block <name> <query> <n>        the block definition holds n entities matching the ezdxf query
# Prints every mismatch and exits 1 when there is one.
import sys

import ezdxf


def resolve(entity, path):
    value = entity
    for part in path.split('.'):
        call = part.endswith('()')
        value = getattr(value, part[:-2] if call else part)
        if call:
            value = value()
    return value


def flatten(value):
    if isinstance(value, (int, float)):
        return [float(value)]
    if isinstance(value, str):
        return [value]
    out = []
    for item in value:
        out.extend(flatten(item))
    return out


def main():
    doc = ezdxf.readfile(sys.argv[1])
    msp = doc.modelspace()
    failures = []
    with open(sys.argv[2], encoding='utf-8') as expectations:
        for line in expectations:
            words = line.rstrip('\n').split(' ')
            kind = words[0]
            if kind == 'audit':
                auditor = doc.audit()
                for error in auditor.errors:
                    failures.append('audit: %s' % (error.message,))
            elif kind == 'count':
                got = len(msp.query(words[1]))
                if got != int(words[2]):
                    failures.append('%s: %d entities, expected %s' % (words[1], got, words[2]))
            elif kind == 'value':
                matches = msp.query(words[1])
                index = int(words[2])
                if index >= len(matches):
                    failures.append('%s %d: missing' % (words[1], index))
                    continue
                got = flatten(resolve(matches[index], words[3]))
                try:
                    expected = [float(w) for w in words[4:]]
                except ValueError:
                    expected = [' '.join(words[4:])]
                if got != expected:
                    failures.append('%s %d %s: %r, expected %r' % (words[1], index, words[3], got, expected))
            elif kind == 'xdata':
                matches = msp.query(words[1])
                index = int(words[2])
                if index >= len(matches):
                    failures.append('%s %d: missing' % (words[1], index))
                    continue
                entity = matches[index]
                got = (['%d=%s' % (tag.code, tag.value) for tag in entity.get_xdata(words[3])]
                       if entity.has_xdata(words[3]) else [])
                rest = ' '.join(words[4:])
                expected = rest.split('|') if rest else []
                if got != expected:
                    failures.append('%s %d xdata %s: %r, expected %r' % (words[1], index, words[3], got, expected))
            elif kind == 'block':
                block = doc.blocks.get(words[1])
                got = len(block.query(words[2])) if block is not None else -1
                if got != int(words[3]):
                    failures.append('block %s %s: %d entities, expected %s' % (words[1], words[2], got, words[3]))
            elif kind == 'appid':
                name = ' '.join(words[1:])
                if not doc.appids.has_entry(name):
                    failures.append('application %r missing' % name)
            elif kind == 'layer':
                name = ' '.join(words[1:])
                if not doc.layers.has_entry(name):
                    failures.append('layer %r missing' % name)
            elif kind:
                failures.append('unknown expectation %r' % line)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
