#!/usr/bin/env python3
"""Serves the browser build (loopback only by default). The page needs no
special header; this server only adds the precompressed files: FILE.gz,
written beside FILE by the build, goes out with Content-Encoding: gzip to a
browser that accepts it."""
import argparse
import email.utils
import functools
import http.server
import os


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        '.wasm': 'application/wasm',
        '.js': 'text/javascript',
        '.html': 'text/html; charset=utf-8',
        '.svg': 'image/svg+xml',
        '.webmanifest': 'application/manifest+json',
        '.fic': 'application/octet-stream',
        '.psf': 'application/octet-stream',
    }

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split('?', 1)[0].endswith('/'):
            path = os.path.join(path, 'index.html')
        accepts = 'gzip' in self.headers.get('Accept-Encoding', '')
        packed = path + '.gz'
        if not (accepts and os.path.isfile(path) and os.path.isfile(packed)):
            return super().send_head()
        try:
            f = open(packed, 'rb')
        except OSError:
            return super().send_head()
        st = os.fstat(f.fileno())
        self.send_response(200)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Encoding', 'gzip')
        self.send_header('Content-Length', str(st.st_size))
        self.send_header('Last-Modified', email.utils.formatdate(st.st_mtime, usegmt=True))
        self.end_headers()
        return f

    def end_headers(self):
        if self.server.isolated:
            self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
            self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument('--dir', default='build-web')
    p.add_argument('--port', type=int, default=8024)
    p.add_argument('--bind', default='127.0.0.1')
    p.add_argument('--quiet', action='store_true')
    p.add_argument('--isolated', action='store_true',
                   help='send COOP/COEP: an isolated page has finer timers (for measurements only)')
    a = p.parse_args()
    server = http.server.ThreadingHTTPServer((a.bind, a.port), functools.partial(Handler, directory=a.dir))
    server.verbose = not a.quiet
    server.isolated = a.isolated
    print(f'Kemitrax : http://{a.bind}:{server.server_address[1]}/ (Ctrl-C pour arrêter)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
