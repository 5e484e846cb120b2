#!/usr/bin/env python3
"""Finishes the browser build's site (make web): writes the files' sizes into
index.html (the loading bar), names the offline cache after the build,
writes kemitrax.html, the single self-contained page (every script, the
module, the data files and the fonts inside, for file:// or a USB stick),
and a precompressed .gz beside each file for web/serve.py.

usage: finish_site.py SITE_DIR"""
import base64
import gzip
import hashlib
import json
import pathlib
import re
import shutil
import subprocess
import sys

# The page's modules, each after those it imports.
MODULES = ['protocol', 'asyncify', 'wasi', 'keys', 'store', 'zip', 'program', 'kemitrax']
DATA = ['conf.fic', 'mesc.fic', 'mesm.fic', 'mesl.fic', 'fic1.fic', 'pka.fic', 'pks.fic']
OPTIONAL = ['aide.fic']
FONTS = ['fonts/default8x16.psf', 'fonts/cp865-8x8.psf', 'fonts/cp850-8x8.psf']
COMPRESSED = {'.html', '.js', '.wasm', '.fic', '.psf', '.svg', '.webmanifest'}

IMPORT = re.compile(r"^import \{([^}]*)\} from '\./([a-z_]+)\.js';\n", re.M)
EXPORT = re.compile(r'^export (?:async )?(?:const|let|function|class) ([A-Za-z_$][\w$]*)', re.M)
EXPORT_LIST = re.compile(r'^export (const|let) ((?:[A-Za-z_$][\w$]* = [^,;\n]+, )+[A-Za-z_$][\w$]* = [^;\n]+);', re.M)


def fail(text):
    sys.exit(f'finish_site.py: {text}')


def as_classic_script(name, source):
    """One ES module as a function over the modules before it: its imports
    taken from their exports, its own exports returned."""
    names = EXPORT.findall(source)
    for m in EXPORT_LIST.finditer(source):  # export const A = 0, B = 1;
        names += [part.split(' = ')[0] for part in m.group(2).split(', ')]
    body = IMPORT.sub(lambda m: 'const {%s} = kx_modules.%s;\n' % (
        m.group(1).replace(' as ', ': '), m.group(2)), source)
    body = re.sub(r'^export ', '', body, flags=re.M)
    if re.search(r'^\s*(import|export)\b', body, re.M) or 'import.meta' in body:
        fail(f'{name}.js: an import or export this bundler does not know')
    if '</script' in body:
        fail(f'{name}.js: contains </script')
    return 'kx_modules.%s = (() => {\n%s\nreturn { %s };\n})();\n' % (name, body, ', '.join(sorted(set(names))))


def single_page(site, page):
    web = pathlib.Path(__file__).resolve().parent
    scripts = 'const kx_modules = {};\n' + ''.join(
        as_classic_script(m, (web / f'{m}.js').read_text(encoding='utf-8')) for m in MODULES)
    files = {}
    for f in ['kemitrax.wasm', *DATA, *OPTIONAL, *FONTS]:
        p = site / f
        if p.exists():
            files[f] = base64.b64encode(p.read_bytes()).decode('ascii')
        elif f not in OPTIONAL:
            fail(f'{p} is missing')
    icon = base64.b64encode((web / 'icon.svg').read_bytes()).decode('ascii')
    page = re.sub(r'<link rel="icon"[^>]*>', f'<link rel="icon" href="data:image/svg+xml;base64,{icon}">', page)
    page = re.sub(r'<link rel="manifest"[^>]*>\n?', '', page)
    page = page.replace('<!--kx-sizes-->\n', '')
    tag = '<script type="module" src="kemitrax.js"></script>'
    if tag not in page:
        fail('index.html has no kemitrax.js script tag')
    embedded = '<script id="kx-embedded" type="application/json">%s</script>\n<script>\n%s</script>' % (
        json.dumps(files), scripts)
    return page.replace(tag, embedded)


def precompress(path):
    """path.gz beside path: zopfli when installed (a twentieth smaller), else gzip -9."""
    out = path.with_name(path.name + '.gz')
    if shutil.which('zopfli'):
        subprocess.run(['zopfli', '--i5', '-c', str(path)], check=True, stdout=out.open('wb'))
    else:
        out.write_bytes(gzip.compress(path.read_bytes(), 9, mtime=0))


def main():
    if len(sys.argv) != 2:
        fail(__doc__)
    site = pathlib.Path(sys.argv[1])
    index = site / 'index.html'
    page = index.read_text(encoding='utf-8')
    sizes = {f: (site / f).stat().st_size for f in ['kemitrax.wasm', *DATA, *OPTIONAL, *FONTS] if (site / f).exists()}
    index.write_text(page.replace('<!--kx-sizes-->', '<script>window.KX_SIZES = %s;</script>' % json.dumps(sizes)),
                     encoding='utf-8')
    (site / 'kemitrax.html').write_text(single_page(site, page), encoding='utf-8')

    files = sorted(p for p in site.rglob('*') if p.is_file() and p.suffix in COMPRESSED and 'cmake' not in p.parts)
    digest = hashlib.sha256()
    for p in files:
        if p.name != 'sw.js':
            digest.update(p.name.encode() + p.read_bytes())
    sw = site / 'sw.js'
    sw.write_text(sw.read_text(encoding='utf-8').replace("'kx-site-dev'", f"'kx-site-{digest.hexdigest()[:12]}'"),
                  encoding='utf-8')
    for p in site.rglob('*.gz'):
        if 'cmake' not in p.parts:
            p.unlink()
    for p in files:
        precompress(p)


if __name__ == '__main__':
    main()
