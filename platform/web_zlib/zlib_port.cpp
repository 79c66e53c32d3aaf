// zlib's calls on the page's JavaScript port of zlib (pako's zlib layer, a
// line-for-line port of zlib's deflate and inflate, bundled into the page as
// the global screenliftZlib): each stream is a port stream in a table on
// the module, and every call hands it the caller's buffers in the module's
// memory, so that what goes in and comes out, and when, is zlib's.

#include "zlib.h"

#include <emscripten.h>

#include <array>
#include <cstdint>

// (These bodies use no === or !==, which C++ tools would split.)
EM_JS(int, port_open, (int deflating, int level), {
    const zlib = screenliftZlib;
    if (!Module.zlibStreams) {
        Module.zlibStreams = {next : 1, open : new Map()};
    }
    const stream = new zlib.ZStream();
    const status =
        deflating ? zlib.deflate.deflateInit(stream, level) : zlib.inflate.inflateInit(stream);
    if (status) {
        return status < 0 ? status : -2;
    }
    const id = Module.zlibStreams.next++;
    Module.zlibStreams.open.set(id, stream);
    return id;
});

// One call of deflate or inflate on the bytes at `input` and the room at `out`;
// how many bytes it took and gave go into moved[0] and moved[1], and its
// message, if it set one, into `message` (ASCII, cut to fit, 0 ended).
EM_JS(int, port_step,
      (int id, int deflating, int flush, const std::uint8_t* input, unsigned in_count,
       std::uint8_t* out, unsigned out_count, unsigned* moved, char* message,
       unsigned message_room),
      {
          const zlib = screenliftZlib;
          const stream = Module.zlibStreams.open.get(id);
          stream.input = HEAPU8;
          stream.next_in = input;
          stream.avail_in = in_count;
          stream.output = HEAPU8;
          stream.next_out = out;
          stream.avail_out = out_count;
          stream.msg = "";
          const status =
              deflating ? zlib.deflate.deflate(stream, flush) : zlib.inflate.inflate(stream, flush);
          HEAPU32[moved >> 2] = in_count - stream.avail_in;
          HEAPU32[(moved >> 2) + 1] = out_count - stream.avail_out;
          const text = String(stream.msg || "");
          const length = Math.min(text.length, message_room - 1);
          for (let i = 0; i < length; ++i) {
              HEAPU8[message + i] = text.charCodeAt(i) & 0x7f;
          }
          HEAPU8[message + length] = 0;
          // The module's memory is not the port's to keep.
          stream.input = null;
          stream.output = null;
          return status;
      });

EM_JS(int, port_close, (int id, int deflating), {
    const zlib = screenliftZlib;
    const stream = Module.zlibStreams.open.get(id);
    Module.zlibStreams.open.delete(id);
    return deflating ? zlib.deflate.deflateEnd(stream) : zlib.inflate.inflateEnd(stream);
});

EM_JS(unsigned, port_crc32, (unsigned crc, const std::uint8_t* data, unsigned length),
      { return screenliftZlib.crc32(crc, HEAPU8, length, data) >>> 0; });

namespace {

int open_stream(z_streamp stream, int deflating, int level) {
    stream->total_in = 0;
    stream->total_out = 0;
    stream->msg = nullptr;
    const int opened = port_open(deflating, level);
    if (opened < 0) {
        stream->port_stream = 0;
        return opened;
    }
    stream->port_stream = opened;
    return Z_OK;
}

int step(z_streamp stream, int deflating, int flush) {
    if (stream == nullptr || stream->port_stream == 0) {
        return Z_STREAM_ERROR;
    }
    std::array<unsigned, 2> moved{};
    const int status = port_step(stream->port_stream, deflating, flush, stream->next_in,
                                 stream->avail_in, stream->next_out, stream->avail_out,
                                 moved.data(), stream->port_message, sizeof stream->port_message);
    stream->next_in += moved[0];
    stream->avail_in -= moved[0];
    stream->total_in += moved[0];
    stream->next_out += moved[1];
    stream->avail_out -= moved[1];
    stream->total_out += moved[1];
    if (stream->port_message[0] != '\0') {
        stream->msg = stream->port_message;
    }
    return status;
}

int close_stream(z_streamp stream, int deflating) {
    if (stream == nullptr || stream->port_stream == 0) {
        return Z_STREAM_ERROR;
    }
    const int status = port_close(stream->port_stream, deflating);
    stream->port_stream = 0;
    return status;
}

} // namespace

extern "C" {

int deflateInit(z_streamp stream, int level) {
    return open_stream(stream, 1, level);
}
int deflate(z_streamp stream, int flush) {
    return step(stream, 1, flush);
}
int deflateEnd(z_streamp stream) {
    return close_stream(stream, 1);
}

int inflateInit(z_streamp stream) {
    return open_stream(stream, 0, 0);
}
int inflate(z_streamp stream, int flush) {
    return step(stream, 0, flush);
}
int inflateEnd(z_streamp stream) {
    return close_stream(stream, 0);
}

uLong crc32(uLong crc, const Bytef* buf, uInt len) {
    // As zlib: no bytes asks for the initial value.
    if (buf == nullptr) {
        return 0;
    }
    return port_crc32(static_cast<unsigned>(crc), buf, len);
}
}
