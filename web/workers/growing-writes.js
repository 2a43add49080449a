// Writes into the compiler's file system in the tab, made to cost what the bytes written cost. The
// runtime of @yowasp/clang writes a file by making a new array of the file's whole length for
// each write that the tool makes, and copying the file into it: Clang writes its object and its
// precompiled headers a few bytes at a time, so that each write copies all that came before it,
// and the browser makes thousands of arrays for a single file. Here a file keeps room to grow,
// doubled as it fills, and its data is the part of that room that it has written.
//
// growWritesInPlace(Environment), with the runtime's Environment, gives each of its file
// descriptors this way of writing, for every run after.
export function growWritesInPlace(Environment) {
  const {
    fs: { Descriptor },
    io: { OutputStream },
  } = new Environment().exports;

  // The room that each file's data was last written into, where it still is: a file truncated or
  // resized since has data of its own, and starts again from that.
  const rooms = new WeakMap();

  class GrowingWriteStream extends OutputStream {
    constructor(file, offset) {
      super();
      this.file = file;
      this.offset = offset;
    }

    write(contents) {
      const { file } = this;
      const start = Number(this.offset);
      const end = start + contents.length;
      const length = Math.max(file.data.length, end);
      const kept = rooms.get(file);
      let room = kept && kept.buffer === file.data.buffer ? kept : null;
      if (room === null || room.length < length) {
        const grown = new Uint8Array(Math.max(length, 2 * (room?.length ?? 0), 4096));
        grown.set(file.data);
        room = grown;
        rooms.set(file, room);
      } else if (start > file.data.length) {
        // A write past the end, after the file was made shorter: the gap reads as zeros, as it
        // would in a new array, not as what the room held before.
        room.fill(0, file.data.length, start);
      }
      room.set(contents, start);
      file.data = room.subarray(0, length);
      this.offset += BigInt(contents.length);
    }
  }

  Descriptor.prototype.writeViaStream = function writeViaStream(offset) {
    return new GrowingWriteStream(this.entry, offset);
  };
}
