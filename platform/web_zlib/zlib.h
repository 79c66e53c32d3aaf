#pragma once

// The part of zlib's interface the tool calls, for the web build, where
// zlib's C sources cannot be had: the page carries a JavaScript port of zlib
// whose deflate gives zlib's bytes for the same level and calls, so a PNG
// the page writes is the native program's byte for byte. Same names, types,
// return codes and messages as zlib's, so the code that calls it is the
// same code.

// zlib's own names and C declarations, as its callers know them.
// NOLINTBEGIN(modernize-use-using,readability-identifier-naming)
#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Bytef;
typedef unsigned int uInt;
typedef unsigned long uLong;

typedef struct z_stream_s {
    Bytef* next_in;
    uInt avail_in;
    uLong total_in;
    Bytef* next_out;
    uInt avail_out;
    uLong total_out;
    const char* msg;
    // The port's stream on the JavaScript side (0: none), and the last
    // message it gave, which `msg` then points at.
    int port_stream;
    char port_message[64];
} z_stream;

typedef z_stream* z_streamp;

#define Z_NO_FLUSH 0
#define Z_SYNC_FLUSH 2
#define Z_FINISH 4

#define Z_OK 0
#define Z_STREAM_END 1
#define Z_NEED_DICT 2
#define Z_STREAM_ERROR (-2)
#define Z_DATA_ERROR (-3)
#define Z_MEM_ERROR (-4)
#define Z_BUF_ERROR (-5)

#define Z_DEFAULT_COMPRESSION (-1)

int deflateInit(z_streamp stream, int level);
int deflate(z_streamp stream, int flush);
int deflateEnd(z_streamp stream);

int inflateInit(z_streamp stream);
int inflate(z_streamp stream, int flush);
int inflateEnd(z_streamp stream);

uLong crc32(uLong crc, const Bytef* buf, uInt len);

#ifdef __cplusplus
}
#endif
// NOLINTEND(modernize-use-using,readability-identifier-naming)
