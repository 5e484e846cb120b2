// What the page, the program's runner and the tests share: the key items
// handed to the module and the layout of the program's file system.

// Key items: the kind in the top byte (see src/platform/web/web_presenter.h).
export const CHAR = 0, BYTE = 1, EXTENDED = 2, TAP = 3;
export const item = (kind, value) => ((kind << 24) | value) >>> 0;
// Keys typed ahead beyond this are dropped, as the BIOS buffer dropped them.
export const KEY_QUEUE_SIZE = 1024;

// The seven data files beside the page, the help pages (optional, as in the
// native program: F1 then says they are missing) and the three console fonts.
export const DATA_FILES = ['conf.fic', 'mesc.fic', 'mesm.fic', 'mesl.fic', 'fic1.fic', 'pka.fic', 'pks.fic'];
export const OPTIONAL_FILES = ['aide.fic'];
export const FONT_FILES = ['default8x16.psf', 'cp865-8x8.psf', 'cp850-8x8.psf'];
// Where the program sees them, and the persisted folder of the user's files.
export const PROGRAM_DIR = '/kemitrax';
export const FONT_DIR = '/fonts';
export const HOME_DIR = '/home';

// The program's file system: its data read-only beside it (data: name ->
// bytes, an optional file absent), the fonts, the user's files (kept from
// earlier visits) in the working folder. Only that folder (kept) and /tmp
// (not kept) take new files: a file written elsewhere would be lost at the
// end of the visit, so it is refused.
export function layOut(fs, { data, fonts, files }) {
  fs.root.readonly = true;
  fs.mkdirp('/tmp');
  fs.mkdirp(PROGRAM_DIR, true);
  for (const name of [...DATA_FILES, ...OPTIONAL_FILES]) {
    if (data[name]) fs.addFile(`${PROGRAM_DIR}/${name}`, data[name], { readonly: true });
  }
  fs.mkdirp(FONT_DIR, true);
  FONT_FILES.forEach((name) => fs.addFile(`${FONT_DIR}/${name}`, fonts[name], { readonly: true }));
  fs.mkdirp(HOME_DIR);
  for (const [path, bytes] of files) fs.addFile(`${HOME_DIR}/${path}`, bytes);
  fs.watched = HOME_DIR;
}
