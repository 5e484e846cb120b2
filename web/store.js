// The user's files kept across visits: one IndexedDB store, the path under
// the program's working folder as key, {bytes, mtime} as value.
const DB = 'kemitrax';
const STORE = 'files';

function open() {
  return new Promise((resolve, reject) => {
    const r = indexedDB.open(DB, 1);
    r.onupgradeneeded = () => r.result.createObjectStore(STORE);
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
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
  static async open() {
    const s = new FileStore();
    s.db = await open();
    return s;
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

  put(path, bytes) {
    const tx = this.db.transaction(STORE, 'readwrite');
    tx.objectStore(STORE).put({ bytes, mtime: Date.now() }, path);
    return done(tx);
  }

  remove(path) {
    const tx = this.db.transaction(STORE, 'readwrite');
    tx.objectStore(STORE).delete(path);
    return done(tx);
  }
}
