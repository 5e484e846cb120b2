#!/usr/bin/env python3
"""Serves the browser build on the loopback, cross-origin isolated (the
COOP/COEP headers that SharedArrayBuffer and Atomics.wait need)."""
import argparse
import functools
import http.server


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        '.wasm': 'application/wasm',
        '.js': 'text/javascript',
        '.html': 'text/html; charset=utf-8',
    }

    def end_headers(self):
        self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
        self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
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
    a = p.parse_args()
    server = http.server.ThreadingHTTPServer((a.bind, a.port), functools.partial(Handler, directory=a.dir))
    server.verbose = not a.quiet
    print(f'Kemitrax : http://{a.bind}:{server.server_address[1]}/ (Ctrl-C pour arrêter)', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
