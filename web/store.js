// The user's files kept across visits: one IndexedDB store, the path under
// the program's working folder as key, {bytes, mtime} as value. Every change
// is written at once and announced to the other tabs of the same page
// (BroadcastChannel), which take it into their own copy of the folder, so
// that two tabs saving one after the other both keep what they saved.
const DB = 'kemitrax';
const STORE = 'files';
const CHANNEL = 'kemitrax-files';

function request(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

function open() {
  return new Promise((resolve, reject) => {
    const r = indexedDB.open(DB, 1);
    r.onupgradeneeded = () => r.result.createObjectStore(STORE);
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
    r.onblocked = () => reject(new Error('base bloquée par un autre onglet'));
  });
}

function done(tx) {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error);
  });
}

export class FileStore {
  // onChange(path, value or null when removed): a change made by another tab.
  static async open(onChange = () => {}) {
    const s = new FileStore();
    s.db = await open();
    s.onChange = onChange;
    s.channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(CHANNEL) : null;
    if (s.channel) s.channel.onmessage = (e) => s.heard(e.data);
    return s;
  }

  async heard({ path }) {
    try {
      this.onChange(path, (await this.get(path)) || null);
    } catch { /* the next refresh takes it */ }
  }

  announce(path) {
    if (this.channel) this.channel.postMessage({ path });
  }

  // Map of path -> {bytes, mtime}.
  async all() {
    const tx = this.db.transaction(STORE, 'readonly');
    const store = tx.objectStore(STORE);
    const out = new Map();
    await new Promise((resolve, reject) => {
      const c = store.openCursor();
      c.onsuccess = () => {
        const cur = c.result;
        if (!cur) return resolve();
        out.set(cur.key, cur.value);
        cur.continue();
      };
      c.onerror = () => reject(c.error);
    });
    return out;
  }

  get(path) {
    return request(this.db.transaction(STORE, 'readonly').objectStore(STORE).get(path));
  }

  async put(path, bytes, mtime) {
    const tx = this.db.transaction(STORE, 'readwrite');
    tx.objectStore(STORE).put({ bytes, mtime }, path);
    await done(tx);
    this.announce(path);
  }

  async remove(path) {
    const tx = this.db.transaction(STORE, 'readwrite');
    tx.objectStore(STORE).delete(path);
    await done(tx);
    this.announce(path);
  }
}

// Stands in when the browser gives no storage: nothing is kept.
export const NO_STORE = { put: async () => {}, remove: async () => {}, all: async () => new Map(), get: async () => null };
