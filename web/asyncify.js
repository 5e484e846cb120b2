// Runs a module passed through Binaryen's asyncify: an import may answer
// with a promise, and the module's call stack is then saved (unwound) to
// the module's own buffer, the export returns to the caller's event loop,
// and once the promise settles the stack is rebuilt (rewound) and the
// import returns the promise's value as if it had blocked. A module without
// the asyncify exports runs as it stands (its imports must then answer at once).
const NORMAL = 0, UNWINDING = 1, REWINDING = 2;

export class Pauser {
  constructor() {
    this.exports = null;
    this.data = 0;        // the save area: [cursor, end], then the saved frames
    this.dataEnd = 0;
    this.promise = null;  // what the module waits for while unwound
    this.value = undefined;
    this.pauses = 0;
    this.mostSaved = 0;   // bytes of the save area used at the deepest pause
  }

  get pausable() { return !!(this.exports && this.exports.asyncify_start_unwind && this.data); }

  attach(instance) { this.exports = instance.exports; }

  // The module's import that names its save area (before its first pause).
  area(ptr, size) {
    this.data = ptr;
    this.dataEnd = ptr + size;
  }

  // An import that may pause: fn returns a value, or a promise of one.
  wrap(fn) {
    return (...args) => {
      if (this.pausable && this.exports.asyncify_get_state() === REWINDING) {
        this.exports.asyncify_stop_rewind();
        const v = this.value;
        this.value = undefined;
        return v;
      }
      const r = fn(...args);
      if (!(r instanceof Promise)) return r;
      if (!this.pausable) throw new Error('an import waits, but the module cannot pause (no asyncify, or no pause area)');
      const words = new Int32Array(this.exports.memory.buffer, this.data, 2);
      words[0] = this.data + 8;
      words[1] = this.dataEnd;
      this.exports.asyncify_start_unwind(this.data);
      this.promise = r;
      return 0;  // ignored: the module is unwinding
    };
  }

  // Calls the export to its end, through every pause; resolves to its result.
  async run(name, ...args) {
    const e = this.exports;
    let result = e[name](...args);
    while (this.pausable && e.asyncify_get_state() === UNWINDING) {
      e.asyncify_stop_unwind();
      this.pauses++;
      const used = new Int32Array(e.memory.buffer, this.data, 1)[0] - this.data - 8;
      if (used > this.mostSaved) this.mostSaved = used;
      const p = this.promise;
      this.promise = null;
      this.value = await p;
      e.asyncify_start_rewind(this.data);
      result = e[name](...args);
    }
    if (this.pausable && e.asyncify_get_state() !== NORMAL) throw new Error('the module stopped in the middle of a pause');
    return result;
  }
}
