// What the browser build's tests share: the session script's keys as key
// events, the expected pictures written by test_web, and the comparison.
import fs from 'node:fs';

const NAMED = {
  Enter: { key: 'Enter', code: 'Enter', keyCode: 13 },
  Esc: { key: 'Escape', code: 'Escape', keyCode: 27 },
  Tab: { key: 'Tab', code: 'Tab', keyCode: 9 },
  Backspace: { key: 'Backspace', code: 'Backspace', keyCode: 8 },
  Up: { key: 'ArrowUp', code: 'ArrowUp', keyCode: 38 },
  Down: { key: 'ArrowDown', code: 'ArrowDown', keyCode: 40 },
  Left: { key: 'ArrowLeft', code: 'ArrowLeft', keyCode: 37 },
  Right: { key: 'ArrowRight', code: 'ArrowRight', keyCode: 39 },
  Home: { key: 'Home', code: 'Home', keyCode: 36 },
  End: { key: 'End', code: 'End', keyCode: 35 },
  PgUp: { key: 'PageUp', code: 'PageUp', keyCode: 33 },
  PgDn: { key: 'PageDown', code: 'PageDown', keyCode: 34 },
  Del: { key: 'Delete', code: 'Delete', keyCode: 46 },
  F1: { key: 'F1', code: 'F1', keyCode: 112 },
};

// The headless script language's keys and quoted strings as key presses.
export function scriptKeys(text) {
  const keys = [];
  for (const m of text.replace(/#.*$/gm, '').matchAll(/"([^"]*)"|(\S+)/g)) {
    if (m[1] !== undefined) {
      for (const c of m[1]) {
        const upper = c.toUpperCase();
        const keyCode = /[0-9A-Z]/.test(upper) ? upper.charCodeAt(0) : c === '.' ? 190 : c === ' ' ? 32 : 0;
        keys.push({ key: c, text: c, keyCode });
      }
    } else if (NAMED[m[2]]) {
      keys.push(NAMED[m[2]]);
    } else {
      throw new Error(`unknown key in the script: ${m[2]}`);
    }
  }
  return keys;
}

// An expected picture: "KXRGBA W H\n" then W * H * 4 bytes.
export function readPicture(file) {
  const buf = fs.readFileSync(file);
  const nl = buf.indexOf(10);
  const [magic, w, h] = buf.subarray(0, nl).toString().split(' ');
  if (magic !== 'KXRGBA') throw new Error(`${file}: not a picture`);
  return { w: Number(w), h: Number(h), pixels: new Uint8Array(buf.subarray(nl + 1)) };
}

// null when the same, else what differs (size, or count and first pixel).
export function comparePictures(got, want) {
  if (got.w !== want.w || got.h !== want.h) return `size ${got.w}x${got.h} instead of ${want.w}x${want.h}`;
  let first = -1;
  let count = 0;
  for (let i = 0; i < want.w * want.h; ++i) {
    for (let c = 0; c < 4; ++c) {
      if (got.pixels[4 * i + c] !== want.pixels[4 * i + c]) {
        if (first < 0) first = i;
        ++count;
        break;
      }
    }
  }
  if (first < 0) return null;
  const px = (p, i) => `#${[0, 1, 2].map((c) => p[4 * i + c].toString(16).padStart(2, '0')).join('')}`;
  return `${count} pixels differ, the first at (${first % want.w}, ${Math.floor(first / want.w)}): ` +
    `${px(got.pixels, first)} instead of ${px(want.pixels, first)}`;
}
