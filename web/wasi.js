// A small WASI (preview 1) runtime of our own for kemitrax.wasm: an in-memory
// file system, the clock, the environment and proc_exit. It runs on the
// page, and in Node for checks; it knows nothing of the page.

export const errno = {
  SUCCESS: 0, ACCES: 2, BADF: 8, EXIST: 20, INVAL: 28, IO: 29, ISDIR: 31,
  NOENT: 44, NOSYS: 52, NOTDIR: 54, NOTEMPTY: 55, PERM: 63, ROFS: 69, SPIPE: 70,
};
const FILETYPE = { CHAR: 2, DIR: 3, FILE: 4 };
const OFLAGS = { CREAT: 1, DIRECTORY: 2, EXCL: 4, TRUNC: 8 };
const FDFLAGS_APPEND = 1;
const RIGHT_FD_WRITE = 1n << 6n;
const ALL_RIGHTS = 0x1fffffffn;

// Thrown by proc_exit: ends the module's run, carrying the exit code.
export class WasiExit extends Error {
  constructor(code) {
    super(`exit ${code}`);
    this.code = code;
  }
}

function dir(readonly = false) { return { kind: 'dir', children: new Map(), readonly, mtime: Date.now() }; }
function file(data, readonly = false) {
  return { kind: 'file', data: data || new Uint8Array(0), size: data ? data.length : 0, readonly, mtime: Date.now() };
}

// Normalises an absolute path: "/a/./b/../c" -> "/a/c".
export function normalise(path) {
  const out = [];
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') out.pop();
    else out.push(part);
  }
  return '/' + out.join('/');
}

// The file system: a tree of directories and files held in memory. Files
// under a watched folder report their changes (to persist them).
export class MemFS {
  constructor() {
    this.root = dir();
    this.watched = null;    // absolute folder, e.g. "/home"
    this.onSave = null;     // (relative path, bytes) when a watched file changed
    this.onRemove = null;   // (relative path) when a watched file went away
    this.dirty = new Set(); // absolute paths of watched files changed since the last flush
  }

  lookup(path) {
    let node = this.root;
    for (const part of normalise(path).split('/').filter(Boolean)) {
      if (node.kind !== 'dir') return null;
      node = node.children.get(part);
      if (!node) return null;
    }
    return node;
  }

  parentOf(path) {
    const p = normalise(path);
    const cut = p.lastIndexOf('/');
    return { parent: this.lookup(p.slice(0, cut) || '/'), name: p.slice(cut + 1) };
  }

  mkdirp(path, readonly = false) {
    let node = this.root;
    for (const part of normalise(path).split('/').filter(Boolean)) {
      let next = node.children.get(part);
      if (!next) {
        next = dir(readonly);
        node.children.set(part, next);
      }
      node = next;
    }
    return node;
  }

  // Puts a file in place (data files, fonts, files kept from an earlier visit).
  addFile(path, bytes, { readonly = false } = {}) {
    const p = normalise(path);
    const parent = this.mkdirp(p.slice(0, p.lastIndexOf('/')) || '/');
    parent.children.set(p.slice(p.lastIndexOf('/') + 1), file(bytes, readonly));
  }

  // Takes a file away without reporting it (a change made by another tab).
  dropFile(path) {
    const { parent, name } = this.parentOf(path);
    const node = parent && parent.kind === 'dir' ? parent.children.get(name) : null;
    if (node && node.kind === 'file') parent.children.delete(name);
    this.dirty.delete(normalise(path));
  }

  readFile(path) {
    const node = this.lookup(path);
    return node && node.kind === 'file' ? node.data.slice(0, node.size) : null;
  }

  relative(path) {
    if (!this.watched) return null;
    const p = normalise(path);
    return p.startsWith(this.watched + '/') ? p.slice(this.watched.length + 1) : null;
  }

  touched(path) {
    if (this.relative(path) !== null) this.dirty.add(normalise(path));
  }

  removed(path) {
    const rel = this.relative(path);
    if (rel === null) return;
    this.dirty.delete(normalise(path));
    if (this.onRemove) this.onRemove(rel);
  }

  // Reports every watched file changed since the last call.
  flush() {
    for (const p of this.dirty) {
      const bytes = this.readFile(p);
      if (bytes && this.onSave) this.onSave(this.relative(p), bytes);
    }
    this.dirty.clear();
  }
}

// One WASI instance: args, environment, the file system with "/" preopened as fd 3.
export class Wasi {
  constructor({ args = ['kemitrax'], env = {}, fs = new MemFS(), stdout = () => {}, stderr = () => {} } = {}) {
    this.args = args;
    this.env = Object.entries(env).map(([k, v]) => `${k}=${v}`);
    this.fs = fs;
    this.out = { 1: stdout, 2: stderr };
    this.lines = { 1: '', 2: '' };
    this.memory = null;
    this.fds = new Map([
      [0, { tty: true }], [1, { tty: true }], [2, { tty: true }],
      [3, { node: fs.root, path: '/', preopen: '/', pos: 0 }],
    ]);
    this.nextFd = 4;
    this.decoder = new TextDecoder();
    this.encoder = new TextEncoder();
  }

  view() { return new DataView(this.memory.buffer); }
  bytes() { return new Uint8Array(this.memory.buffer); }
  str(ptr, len) { return this.decoder.decode(this.bytes().slice(ptr, ptr + len)); }

  // Runs the module's _start to its end; returns the exit code.
  start(instance) {
    this.memory = instance.exports.memory;
    try {
      instance.exports._start();
      return 0;
    } catch (e) {
      if (e instanceof WasiExit) return e.code;
      throw e;
    } finally {
      this.ended();
    }
  }

  // The same through the pauses of a pausable module (asyncify.js's Pauser,
  // attached to the instance); resolves to the exit code.
  async run(instance, pauser) {
    this.memory = instance.exports.memory;
    try {
      await pauser.run('_start');
      return 0;
    } catch (e) {
      if (e instanceof WasiExit) return e.code;
      throw e;
    } finally {
      this.ended();
    }
  }

  ended() {
    this.fs.flush();
    for (const fd of [1, 2]) if (this.lines[fd]) this.out[fd](this.lines[fd]);
  }

  resolve(dirfd, ptr, len) {
    const d = this.fds.get(dirfd);
    if (!d || !d.node || d.node.kind !== 'dir') return null;
    const rel = this.str(ptr, len);
    return normalise(rel.startsWith('/') ? rel : `${d.path}/${rel}`);
  }

  writeFilestat(ptr, node) {
    const v = this.view();
    const ns = BigInt(node.mtime) * 1000000n;
    v.setBigUint64(ptr, 0n, true);
    v.setBigUint64(ptr + 8, 0n, true);
    v.setUint8(ptr + 16, node.kind === 'dir' ? FILETYPE.DIR : FILETYPE.FILE);
    v.setBigUint64(ptr + 24, 1n, true);
    v.setBigUint64(ptr + 32, BigInt(node.kind === 'file' ? node.size : 0), true);
    v.setBigUint64(ptr + 40, ns, true);
    v.setBigUint64(ptr + 48, ns, true);
    v.setBigUint64(ptr + 56, ns, true);
  }

  // Grows a file's buffer to hold at least n bytes.
  reserve(node, n) {
    if (node.data.length >= n) return;
    const bigger = new Uint8Array(Math.max(n, node.data.length * 2, 256));
    bigger.set(node.data.subarray(0, node.size));
    node.data = bigger;
  }

  emit(fd, bytes) {
    const text = this.lines[fd] + this.decoder.decode(bytes);
    const parts = text.split('\n');
    this.lines[fd] = parts.pop();
    for (const line of parts) this.out[fd](line);
  }

  imports() {
    const E = errno;
    const w = {
      args_sizes_get: (argc, size) => {
        const v = this.view();
        v.setUint32(argc, this.args.length, true);
        v.setUint32(size, this.args.reduce((n, a) => n + this.encoder.encode(a).length + 1, 0), true);
        return E.SUCCESS;
      },
      args_get: (argv, buf) => this.putStrings(this.args, argv, buf),
      environ_sizes_get: (count, size) => {
        const v = this.view();
        v.setUint32(count, this.env.length, true);
        v.setUint32(size, this.env.reduce((n, a) => n + this.encoder.encode(a).length + 1, 0), true);
        return E.SUCCESS;
      },
      environ_get: (envp, buf) => this.putStrings(this.env, envp, buf),
      clock_res_get: (_id, out) => { this.view().setBigUint64(out, 1000n, true); return E.SUCCESS; },
      // Clock 0 is the time of day, the others run from an arbitrary start.
      clock_time_get: (id, _precision, out) => {
        const ms = id === 0 ? performance.timeOrigin + performance.now() : performance.now();
        this.view().setBigUint64(out, BigInt(Math.round(ms * 1000)) * 1000n, true);
        return E.SUCCESS;
      },
      random_get: (ptr, len) => {
        const b = new Uint8Array(len);
        for (let i = 0; i < len; i += 65536) crypto.getRandomValues(b.subarray(i, Math.min(len, i + 65536)));
        this.bytes().set(b, ptr);
        return E.SUCCESS;
      },
      proc_exit: (code) => { throw new WasiExit(code); },
      sched_yield: () => E.SUCCESS,
      fd_prestat_get: (fd, out) => {
        const d = this.fds.get(fd);
        if (!d || !d.preopen) return E.BADF;
        const v = this.view();
        v.setUint8(out, 0);
        v.setUint32(out + 4, this.encoder.encode(d.preopen).length, true);
        return E.SUCCESS;
      },
      fd_prestat_dir_name: (fd, ptr, len) => {
        const d = this.fds.get(fd);
        if (!d || !d.preopen) return E.BADF;
        this.bytes().set(this.encoder.encode(d.preopen).subarray(0, len), ptr);
        return E.SUCCESS;
      },
      fd_fdstat_get: (fd, out) => {
        const d = this.fds.get(fd);
        if (!d) return E.BADF;
        const v = this.view();
        v.setUint8(out, d.tty ? FILETYPE.CHAR : d.node.kind === 'dir' ? FILETYPE.DIR : FILETYPE.FILE);
        v.setUint16(out + 2, d.append ? FDFLAGS_APPEND : 0, true);
        v.setBigUint64(out + 8, ALL_RIGHTS, true);
        v.setBigUint64(out + 16, ALL_RIGHTS, true);
        return E.SUCCESS;
      },
      fd_fdstat_set_flags: (fd) => (this.fds.has(fd) ? E.SUCCESS : E.BADF),
      fd_filestat_get: (fd, out) => {
        const d = this.fds.get(fd);
        if (!d) return E.BADF;
        if (d.tty) {
          this.writeFilestat(out, { kind: 'file', size: 0, mtime: 0 });
          this.view().setUint8(out + 16, FILETYPE.CHAR);
          return E.SUCCESS;
        }
        this.writeFilestat(out, d.node);
        return E.SUCCESS;
      },
      path_filestat_get: (dirfd, _flags, ptr, len, out) => {
        const p = this.resolve(dirfd, ptr, len);
        if (p === null) return E.BADF;
        const node = this.fs.lookup(p);
        if (!node) return E.NOENT;
        this.writeFilestat(out, node);
        return E.SUCCESS;
      },
      path_open: (dirfd, _dirflags, ptr, len, oflags, rights, _inheriting, fdflags, out) => {
        const p = this.resolve(dirfd, ptr, len);
        if (p === null) return E.BADF;
        const writing = (BigInt(rights) & RIGHT_FD_WRITE) !== 0n || (oflags & OFLAGS.TRUNC) !== 0;
        let node = this.fs.lookup(p);
        if (node && (oflags & OFLAGS.CREAT) && (oflags & OFLAGS.EXCL)) return E.EXIST;
        if (!node) {
          if (!(oflags & OFLAGS.CREAT)) return E.NOENT;
          const { parent, name } = this.fs.parentOf(p);
          if (!parent) return E.NOENT;
          if (parent.kind !== 'dir') return E.NOTDIR;
          if (parent.readonly) return E.ACCES;
          node = file();
          parent.children.set(name, node);
          parent.mtime = Date.now();
          this.fs.touched(p);
        }
        if ((oflags & OFLAGS.DIRECTORY) && node.kind !== 'dir') return E.NOTDIR;
        if (node.kind === 'dir' && writing) return E.ISDIR;
        if (writing && node.readonly) return E.ACCES;
        if (node.kind === 'file' && (oflags & OFLAGS.TRUNC)) {
          node.size = 0;
          node.mtime = Date.now();
          this.fs.touched(p);
        }
        const fd = this.nextFd++;
        this.fds.set(fd, { node, path: p, pos: 0, append: (fdflags & FDFLAGS_APPEND) !== 0, writing });
        this.view().setUint32(out, fd, true);
        return E.SUCCESS;
      },
      fd_close: (fd) => {
        const d = this.fds.get(fd);
        if (!d || d.preopen) return E.BADF;
        this.fds.delete(fd);
        if (d.changed) this.fs.flush();
        return E.SUCCESS;
      },
      fd_sync: (fd) => { if (!this.fds.has(fd)) return E.BADF; this.fs.flush(); return E.SUCCESS; },
      fd_datasync: (fd) => { if (!this.fds.has(fd)) return E.BADF; this.fs.flush(); return E.SUCCESS; },
      fd_advise: (fd) => (this.fds.has(fd) ? E.SUCCESS : E.BADF),
      fd_seek: (fd, offset, whence, out) => {
        const d = this.fds.get(fd);
        if (!d) return E.BADF;
        if (d.tty) return E.SPIPE;
        if (d.node.kind !== 'file') return E.ISDIR;
        const base = whence === 0 ? 0 : whence === 1 ? d.pos : whence === 2 ? d.node.size : NaN;
        const pos = base + Number(offset);
        if (!(pos >= 0)) return E.INVAL;
        d.pos = pos;
        this.view().setBigUint64(out, BigInt(pos), true);
        return E.SUCCESS;
      },
      fd_tell: (fd, out) => {
        const d = this.fds.get(fd);
        if (!d) return E.BADF;
        this.view().setBigUint64(out, BigInt(d.pos || 0), true);
        return E.SUCCESS;
      },
      fd_read: (fd, iovs, count, out) => this.rw(fd, iovs, count, out, false, null),
      fd_pread: (fd, iovs, count, offset, out) => this.rw(fd, iovs, count, out, false, Number(offset)),
      fd_write: (fd, iovs, count, out) => this.rw(fd, iovs, count, out, true, null),
      fd_pwrite: (fd, iovs, count, offset, out) => this.rw(fd, iovs, count, out, true, Number(offset)),
      fd_filestat_set_size: (fd, size) => {
        const d = this.fds.get(fd);
        if (!d || !d.node || d.node.kind !== 'file') return E.BADF;
        if (d.node.readonly) return E.ACCES;
        const n = Number(size);
        this.reserve(d.node, n);
        if (n > d.node.size) d.node.data.fill(0, d.node.size, n);
        d.node.size = n;
        d.changed = true;
        this.fs.touched(d.path);
        return E.SUCCESS;
      },
      fd_readdir: (fd, buf, len, cookie, out) => {
        const d = this.fds.get(fd);
        if (!d || !d.node) return E.BADF;
        if (d.node.kind !== 'dir') return E.NOTDIR;
        const names = ['.', '..', ...d.node.children.keys()];
        const v = this.view();
        const mem = this.bytes();
        let used = 0;
        for (let i = Number(cookie); i < names.length && used < len; ++i) {
          const name = this.encoder.encode(names[i]);
          const child = i < 2 ? d.node : d.node.children.get(names[i]);
          const entry = new Uint8Array(24 + name.length);
          const ev = new DataView(entry.buffer);
          ev.setBigUint64(0, BigInt(i + 1), true);
          ev.setBigUint64(8, BigInt(i + 1), true);
          ev.setUint32(16, name.length, true);
          ev.setUint8(20, child.kind === 'dir' ? FILETYPE.DIR : FILETYPE.FILE);
          entry.set(name, 24);
          const n = Math.min(entry.length, len - used);
          mem.set(entry.subarray(0, n), buf + used);
          used += n;
        }
        v.setUint32(out, used, true);
        return E.SUCCESS;
      },
      path_create_directory: (dirfd, ptr, len) => {
        const p = this.resolve(dirfd, ptr, len);
        if (p === null) return E.BADF;
        if (this.fs.lookup(p)) return E.EXIST;
        const { parent, name } = this.fs.parentOf(p);
        if (!parent || parent.kind !== 'dir') return E.NOENT;
        if (parent.readonly) return E.ACCES;
        parent.children.set(name, dir());
        return E.SUCCESS;
      },
      path_remove_directory: (dirfd, ptr, len) => {
        const p = this.resolve(dirfd, ptr, len);
        if (p === null) return E.BADF;
        const { parent, name } = this.fs.parentOf(p);
        const node = parent && parent.children.get(name);
        if (!node) return E.NOENT;
        if (node.kind !== 'dir') return E.NOTDIR;
        if (node.children.size) return E.NOTEMPTY;
        if (parent.readonly || node.readonly) return E.ACCES;
        parent.children.delete(name);
        return E.SUCCESS;
      },
      path_unlink_file: (dirfd, ptr, len) => {
        const p = this.resolve(dirfd, ptr, len);
        if (p === null) return E.BADF;
        const { parent, name } = this.fs.parentOf(p);
        const node = parent && parent.children.get(name);
        if (!node) return E.NOENT;
        if (node.kind === 'dir') return E.ISDIR;
        if (parent.readonly || node.readonly) return E.ACCES;
        parent.children.delete(name);
        this.fs.removed(p);
        return E.SUCCESS;
      },
      path_rename: (fd1, p1, l1, fd2, p2, l2) => {
        const from = this.resolve(fd1, p1, l1);
        const to = this.resolve(fd2, p2, l2);
        if (from === null || to === null) return E.BADF;
        const a = this.fs.parentOf(from);
        const b = this.fs.parentOf(to);
        const node = a.parent && a.parent.children.get(a.name);
        if (!node) return E.NOENT;
        if (!b.parent || b.parent.kind !== 'dir') return E.NOENT;
        if (a.parent.readonly || b.parent.readonly || node.readonly) return E.ACCES;
        const there = b.parent.children.get(b.name);
        if (there && there.kind === 'dir') return E.ISDIR;
        a.parent.children.delete(a.name);
        b.parent.children.set(b.name, node);
        this.fs.removed(from);
        if (node.kind === 'file') this.fs.touched(to);
        this.fs.flush();
        return E.SUCCESS;
      },
    };
    return w;
  }

  putStrings(list, ptrs, buf) {
    const v = this.view();
    const mem = this.bytes();
    let at = buf;
    list.forEach((s, i) => {
      const b = this.encoder.encode(s);
      v.setUint32(ptrs + 4 * i, at, true);
      mem.set(b, at);
      mem[at + b.length] = 0;
      at += b.length + 1;
    });
    return errno.SUCCESS;
  }

  rw(fd, iovs, count, out, write, at) {
    const d = this.fds.get(fd);
    if (!d) return errno.BADF;
    const v = this.view();
    let done = 0;
    if (d.tty) {
      for (let i = 0; i < count; ++i) {
        const ptr = v.getUint32(iovs + 8 * i, true);
        const len = v.getUint32(iovs + 8 * i + 4, true);
        if (write && (fd === 1 || fd === 2)) this.emit(fd, this.bytes().slice(ptr, ptr + len));
        if (write) done += len;
      }
      v.setUint32(out, done, true);
      return errno.SUCCESS;
    }
    const node = d.node;
    if (node.kind !== 'file') return errno.ISDIR;
    if (write && (!d.writing || node.readonly)) return errno.BADF;
    let pos = at !== null ? at : write && d.append ? node.size : d.pos;
    for (let i = 0; i < count; ++i) {
      const ptr = v.getUint32(iovs + 8 * i, true);
      const len = v.getUint32(iovs + 8 * i + 4, true);
      if (write) {
        this.reserve(node, pos + len);
        if (pos > node.size) node.data.fill(0, node.size, pos);
        node.data.set(this.bytes().subarray(ptr, ptr + len), pos);
        pos += len;
        node.size = Math.max(node.size, pos);
        done += len;
      } else {
        const n = Math.max(0, Math.min(len, node.size - pos));
        this.bytes().set(node.data.subarray(pos, pos + n), ptr);
        pos += n;
        done += n;
        if (n < len) break;
      }
    }
    if (at === null) d.pos = pos;
    if (write && done) {
      node.mtime = Date.now();
      d.changed = true;
      this.fs.touched(d.path);
    }
    this.view().setUint32(out, done, true);
    return errno.SUCCESS;
  }
}

// The import object for a module: our WASI functions, and ENOSYS for any
// other WASI function it names, so a module newer than this runtime loads.
export function wasiImports(module, wasi, extra = {}) {
  const have = wasi.imports();
  const wasiFns = {};
  for (const imp of WebAssembly.Module.imports(module)) {
    if (imp.module !== 'wasi_snapshot_preview1' || imp.kind !== 'function') continue;
    wasiFns[imp.name] = have[imp.name] || (() => errno.NOSYS);
  }
  return { wasi_snapshot_preview1: wasiFns, ...extra };
}
