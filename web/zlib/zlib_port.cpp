// zlib's calls on the JavaScript port the page carries (pako, a global of
// the page): each stream is a pako stream in a table on the module, which
// takes all the input it is given at once and hands its output out as the
// caller has room for it.

#include "zlib.h"

#include <emscripten.h>

#include <cstdint>

EM_JS(int, port_open, (int deflating, int level), {
    const streams = Module.zlibStreams || (Module.zlibStreams = {next : 1, open : new Map()});
    const stream = {chunks : [], offset : 0, ended : false, deflating : deflating};
    const options = deflating ? {level : level} : {};
    stream.port = deflating ? new pako.Deflate(options) : new pako.Inflate(options);
    // Each chunk is copied: the port may reuse the memory it lent.
    stream.port.onData = function(chunk) {
        stream.chunks.push(chunk.slice());
    };
    stream.port.onEnd = function() {
        stream.ended = true;
    };
    const id = streams.next++;
    streams.open.set(id, stream);
    return id;
});

// Gives the port `length` bytes at `data`, the last ones when `finish`;
// returns how many it took (inflation stops at the stream's end), or -1 on
// a data error.
EM_JS(int, port_give, (int id, const std::uint8_t* data, unsigned length, int finish), {
    const stream = Module.zlibStreams.open.get(id);
    if (stream.ended) {
        return 0;
    }
    const input = HEAPU8.subarray(data, data + length);
    // Inflation ends where its stream does, whatever the caller's flush.
    if (!stream.port.push(input, stream.deflating && finish ? 4 : 0)) {
        return -1;
    }
    const left = stream.port.strm ? stream.port.strm.avail_in : 0;
    return length - (stream.ended ? left : 0);
});

// Copies up to `room` bytes of the output into `out`; returns the count.
EM_JS(unsigned, port_take, (int id, std::uint8_t* out, unsigned room), {
    const stream = Module.zlibStreams.open.get(id);
    let copied = 0;
    while (copied < room && stream.chunks.length > 0) {
        const chunk = stream.chunks[0];
        const count = Math.min(room - copied, chunk.length - stream.offset);
        HEAPU8.set(chunk.subarray(stream.offset, stream.offset + count), out + copied);
        copied += count;
        stream.offset += count;
        if (stream.offset == = chunk.length) {
            stream.chunks.shift();
            stream.offset = 0;
        }
    }
    return copied;
});

// 1 when the stream has ended and all its output was taken.
EM_JS(int, port_drained, (int id), {
    const stream = Module.zlibStreams.open.get(id);
    return stream.ended && stream.chunks.length == = 0 ? 1 : 0;
});

EM_JS(void, port_close, (int id), { Module.zlibStreams.open.delete(id); });

EM_JS(unsigned, port_crc32, (unsigned crc, const std::uint8_t* data, unsigned length),
      { return screenliftCrc32(crc, HEAPU8, length, data) >>> 0; });

namespace {

int open_stream(z_streamp stream, int deflating, int level) {
    stream->total_in = 0;
    stream->total_out = 0;
    stream->msg = nullptr;
    stream->port_finished = 0;
    stream->port_stream = port_open(deflating, level);
    return Z_OK;
}

// One call of deflate or inflate: all input given, as much output taken as
// there is room for.
int step(z_streamp stream, int flush) {
    if (stream->port_stream == 0) {
        return Z_STREAM_ERROR;
    }
    bool progress = false;
    const bool finish = flush == Z_FINISH;
    if (stream->avail_in > 0 || (finish && stream->port_finished == 0)) {
        const int taken =
            port_give(stream->port_stream, stream->next_in, stream->avail_in, finish ? 1 : 0);
        if (taken < 0) {
            stream->msg = "invalid compressed data";
            return Z_DATA_ERROR;
        }
        const auto count = static_cast<uInt>(taken);
        stream->next_in += count;
        stream->avail_in -= count;
        stream->total_in += count;
        progress = count > 0 || finish;
        stream->port_finished = finish ? 1 : 0;
    }
    const unsigned copied = port_take(stream->port_stream, stream->next_out, stream->avail_out);
    stream->next_out += copied;
    stream->avail_out -= copied;
    stream->total_out += copied;
    if (port_drained(stream->port_stream) != 0) {
        return Z_STREAM_END;
    }
    return progress || copied > 0 ? Z_OK : Z_BUF_ERROR;
}

int close_stream(z_streamp stream) {
    if (stream->port_stream == 0) {
        return Z_STREAM_ERROR;
    }
    port_close(stream->port_stream);
    stream->port_stream = 0;
    return Z_OK;
}

} // namespace

extern "C" {

int deflateInit(z_streamp stream, int level) {
    // zlib's default level is 6.
    return open_stream(stream, 1, level == Z_DEFAULT_COMPRESSION ? 6 : level);
}
int deflate(z_streamp stream, int flush) {
    return step(stream, flush);
}
int deflateEnd(z_streamp stream) {
    return close_stream(stream);
}

int inflateInit(z_streamp stream) {
    return open_stream(stream, 0, 0);
}
int inflate(z_streamp stream, int flush) {
    return step(stream, flush);
}
int inflateEnd(z_streamp stream) {
    return close_stream(stream);
}

uLong crc32(uLong crc, const Bytef* buf, uInt len) {
    // As zlib: no bytes asks for the initial value.
    if (buf == nullptr) {
        return 0;
    }
    return port_crc32(static_cast<unsigned>(crc), buf, len);
}
}
