// Browser key events to the program's DOS key codes, as key items for the
// program (see protocol.js). The rules follow the SDL window's: extended keys
// by scan code, printable characters (accented ones included) by the
// character the keyboard layout made.
import { BYTE, CHAR, EXTENDED, item } from './protocol.js';

const ext = (scan) => [item(EXTENDED, scan)];
const byte = (code) => [item(BYTE, code)];

// Scan codes of the cursor keys (the program has no use for their Ctrl forms).
const CURSOR = {
  ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77,
  Home: 71, End: 79, PageUp: 73, PageDown: 81, Insert: 82, Delete: 83,
};

// Key items for a keydown event ({key, shiftKey, ctrlKey, altKey, metaKey}),
// or null when the key is not the program's: the browser keeps every key the
// program has no use for (F2..F12, Ctrl and Alt combinations, Cmd), so that
// reload, full screen, find, print, copy, paste and the developer tools work.
export function keyItems(e) {
  const { key } = e;
  const shift = !!e.shiftKey, ctrl = !!e.ctrlKey, alt = !!e.altKey;
  if (e.metaKey || e.isComposing) return null;
  // AltGr arrives as Ctrl+Alt and makes characters (@, #, { on a French layout).
  const altGr = ctrl && alt;
  if (key === 'F1') return ctrl || alt ? null : ext(shift ? 84 : 59);
  if (/^F([2-9]|1[0-2])$/.test(key)) return null;
  if (key in CURSOR) return ctrl || alt ? null : ext(CURSOR[key]);
  switch (key) {
    case 'Escape': return ctrl || alt ? null : byte(27);
    case 'Backspace': return ctrl || alt ? null : byte(8);
    case 'Enter': return ctrl || alt ? null : byte(13);
    case 'Tab': return ctrl || alt ? null : shift ? ext(15) : byte(9);
    default: break;
  }
  const chars = [...key];
  if (chars.length !== 1) return null;  // Shift, Dead, Unidentified and the like
  if ((ctrl || alt) && !altGr) return null;
  const code = chars[0].codePointAt(0);
  if (code < 0x20 || code === 0x7f) return null;
  return [item(CHAR, code)];
}

// The on-screen pad's keys, by name, as key items.
export const PAD_KEYS = {
  Up: ext(CURSOR.ArrowUp), Down: ext(CURSOR.ArrowDown), Left: ext(CURSOR.ArrowLeft), Right: ext(CURSOR.ArrowRight),
  Home: ext(CURSOR.Home), End: ext(CURSOR.End), PgUp: ext(CURSOR.PageUp), PgDn: ext(CURSOR.PageDown),
  Del: ext(CURSOR.Delete), Ins: ext(CURSOR.Insert),
  Enter: byte(13), Esc: byte(27), Backspace: byte(8), F1: ext(59), ShiftF1: ext(84),
};
// Characters typed on the pad or the system keyboard.
export const charItems = (text) => [...text].map((c) => item(CHAR, c.codePointAt(0)))
  .filter((it) => (it & 0xffffff) >= 0x20 && (it & 0xffffff) !== 0x7f);
