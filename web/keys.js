// Browser key events to the program's DOS key codes, as key items for the
// ring (see protocol.js). The rules follow the SDL window's: extended keys
// by scan code, printable characters (accented ones included) by the
// character the keyboard layout made, Ctrl letters as control codes.
import { BYTE, CHAR, EXTENDED, item } from './protocol.js';

const ext = (scan) => [item(EXTENDED, scan)];
const byte = (code) => [item(BYTE, code)];

// Scan codes of F1..F10 plain, shifted, with Ctrl and with Alt; F11 and F12 apart.
function functionKey(n, shift, ctrl, alt) {
  if (n <= 10) return (alt ? 104 : ctrl ? 94 : shift ? 84 : 59) + n - 1;
  return (alt ? 139 : ctrl ? 137 : shift ? 135 : 133) + n - 11;
}

// Plain scan code and the Ctrl one (0: none) of the cursor keys.
const CURSOR = {
  ArrowUp: [72, 141], ArrowDown: [80, 145], ArrowLeft: [75, 115], ArrowRight: [77, 116],
  Home: [71, 119], End: [79, 117], PageUp: [73, 132], PageDown: [81, 118], Insert: [82, 0], Delete: [83, 0],
};

// Key items for a keydown event ({key, shiftKey, ctrlKey, altKey, metaKey}),
// or null when the key is not the program's (the browser keeps it).
export function keyItems(e) {
  const { key } = e;
  const shift = !!e.shiftKey, ctrl = !!e.ctrlKey, alt = !!e.altKey;
  if (e.metaKey || e.isComposing) return null;
  const f = /^F([1-9]|1[0-2])$/.exec(key);
  if (f) return ext(functionKey(Number(f[1]), shift, ctrl, alt));
  if (key in CURSOR) {
    const [plain, withCtrl] = CURSOR[key];
    return ext(ctrl && withCtrl ? withCtrl : plain);
  }
  switch (key) {
    case 'Escape': return byte(27);
    case 'Backspace': return byte(8);
    case 'Enter': return alt ? null : byte(13);
    case 'Tab': return shift ? ext(15) : byte(9);
    default: break;
  }
  const chars = [...key];
  if (chars.length !== 1) return null;  // Shift, Dead, Unidentified and the like
  const code = chars[0].codePointAt(0);
  // AltGr arrives as Ctrl+Alt and makes characters (@, #, { on a French layout).
  if (ctrl && !alt) {
    const lower = chars[0].toLowerCase();
    if (lower >= 'a' && lower <= 'z') return byte(lower.charCodeAt(0) - 96);
    return null;
  }
  if (alt && !ctrl) return null;
  if (code < 0x20 || code === 0x7f) return null;
  return [item(CHAR, code)];
}
