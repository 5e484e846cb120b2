// What the page and the worker share: the layout of the key ring and of the
// upload mailbox, both in SharedArrayBuffers.

// Key ring: Int32 words. WRITE and READ count items since the start (the
// ring index is the count modulo RING_SIZE); EVENT is bumped and notified on
// every key or upload, and is what the worker waits on; NEVER is never
// notified (sleeps).
export const KEY = { WRITE: 0, READ: 1, EVENT: 2, NEVER: 3, DATA: 16 };
export const RING_SIZE = 1024;
export const KEY_RING_BYTES = (KEY.DATA + RING_SIZE) * 4;

// Key items: the kind in the top byte (see src/platform/web/web_presenter.h).
export const CHAR = 0, BYTE = 1, EXTENDED = 2;
export const item = (kind, value) => ((kind << 24) | value) >>> 0;

// Upload mailbox: STATE 0 free, 1 holds a file for the worker; then the
// name's and the data's lengths, then the bytes (name first).
export const MAIL = { STATE: 0, NAME_LEN: 1, DATA_LEN: 2, BYTES: 16 };
export const MAILBOX_BYTES = 4 << 20;

// Puts a file in a free mailbox: false when it is still taken or the file too big.
export function putMail(mailbox, name, bytes) {
  const words = new Int32Array(mailbox);
  const raw = new Uint8Array(mailbox);
  const nameBytes = new TextEncoder().encode(name);
  if (Atomics.load(words, MAIL.STATE) !== 0) return false;
  if (MAIL.BYTES * 4 + nameBytes.length + bytes.length > raw.length) return false;
  raw.set(nameBytes, MAIL.BYTES * 4);
  raw.set(bytes, MAIL.BYTES * 4 + nameBytes.length);
  words[MAIL.NAME_LEN] = nameBytes.length;
  words[MAIL.DATA_LEN] = bytes.length;
  Atomics.store(words, MAIL.STATE, 1);
  return true;
}

// Takes the file out of the mailbox ({name, bytes}), or null when it is empty.
export function takeMail(mailbox) {
  const words = new Int32Array(mailbox);
  const raw = new Uint8Array(mailbox);
  if (Atomics.load(words, MAIL.STATE) !== 1) return null;
  const at = MAIL.BYTES * 4;
  const nameLen = words[MAIL.NAME_LEN];
  const name = new TextDecoder().decode(raw.slice(at, at + nameLen));
  const bytes = raw.slice(at + nameLen, at + nameLen + words[MAIL.DATA_LEN]);
  Atomics.store(words, MAIL.STATE, 0);
  return { name, bytes };
}

// The seven data files and the help pages, beside the page, and the three console fonts.
export const DATA_FILES = ['conf.fic', 'mesc.fic', 'mesm.fic', 'mesl.fic', 'fic1.fic', 'pka.fic', 'pks.fic', 'aide.fic'];
export const FONT_FILES = ['default8x16.psf', 'cp865-8x8.psf', 'cp850-8x8.psf'];
// Where the program sees them, and the persisted folder of the user's files.
export const PROGRAM_DIR = '/kemitrax';
export const FONT_DIR = '/fonts';
export const HOME_DIR = '/home';

// The program's file system: its data read-only beside it, the fonts, the
// user's files (kept from earlier visits) in the working folder. Only that
// folder (kept) and /tmp (not kept) take new files: a file written elsewhere
// would be lost at the end of the visit, so it is refused.
export function layOut(fs, { data, fonts, files }) {
  fs.root.readonly = true;
  fs.mkdirp('/tmp');
  fs.mkdirp(PROGRAM_DIR, true);
  DATA_FILES.forEach((name, i) => fs.addFile(`${PROGRAM_DIR}/${name}`, data[i], { readonly: true }));
  fs.mkdirp(FONT_DIR, true);
  FONT_FILES.forEach((name, i) => fs.addFile(`${FONT_DIR}/${name}`, fonts[i], { readonly: true }));
  fs.mkdirp(HOME_DIR);
  for (const [path, bytes] of files) fs.addFile(`${HOME_DIR}/${path}`, bytes);
  fs.watched = HOME_DIR;
}
