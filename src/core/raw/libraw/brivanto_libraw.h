// SPDX-License-Identifier: GPL-3.0-or-later
/*
 * Plain C interface in front of LibRaw's processor class.
 *
 * Every file operation builds one LibRaw processor, does its work and destroys
 * the processor before it returns. A file named by path is opened without
 * blocking and only when it is a regular file (a FIFO would wait for a writer
 * forever); the _fd versions read a descriptor the caller opened and keeps. Failures come back as an integer code plus
 * a message in a caller-supplied buffer; nothing else crosses this interface,
 * exceptions included.
 *
 * Return codes:
 *   0       success; the output record is filled
 *   -10001  null or empty path, negative descriptor, or null output record
 *   -10002  LibRaw produced no image and gave no code of its own, or the
 *           embedded preview is empty
 *   -10003  the image LibRaw produced has a type this operation does not accept
 *   -10004  an unexpected C++ exception inside the wrapper; the message is
 *           "LibRaw wrapper internal error: " plus the exception's text
 *           ("unknown exception" when it carries none)
 *   other   a LibRaw error code passed through unchanged (negative), with
 *           libraw_strerror's text; a path that cannot be opened, or names
 *           what is not a regular file, is LIBRAW_IO_ERROR with the system's
 *           text ("open <path>: ...", "read <path>: not a regular file"); running out of memory inside the wrapper
 *           (std::bad_alloc) is reported as LIBRAW_UNSUFFICIENT_MEMORY, and a
 *           cancelled development as LIBRAW_CANCELLED_BY_CALLBACK
 *
 * Error buffer: at most capacity - 1 bytes of the message are copied and a NUL
 * is always written; a null buffer or a capacity of 0 makes the write a no-op.
 * It holds the empty string after success.
 *
 * On every failure the output record is all zero and every LibRaw image that
 * was produced has been released.
 */
#ifndef BRIVANTO_LIBRAW_H
#define BRIVANTO_LIBRAW_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRIVANTO_LIBRAW_OK 0
#define BRIVANTO_LIBRAW_ERR_ARGS (-10001)
#define BRIVANTO_LIBRAW_ERR_NO_IMAGE (-10002)
#define BRIVANTO_LIBRAW_ERR_FORMAT (-10003)
#define BRIVANTO_LIBRAW_ERR_INTERNAL (-10004)

/* Format codes, equal to LibRaw's LIBRAW_IMAGE_JPEG and LIBRAW_IMAGE_BITMAP. */
#define BRIVANTO_RAW_FORMAT_UNSUPPORTED 0
#define BRIVANTO_RAW_FORMAT_JPEG 1   /* data is a complete JPEG file */
#define BRIVANTO_RAW_FORMAT_BITMAP 2 /* height rows of width pixels, colors x bits, no padding */

typedef struct brivanto_raw_preview {
  uint8_t* data; /* payload, owned by `owner` */
  uint64_t size; /* payload length in bytes */
  int32_t width;
  int32_t height;
  int32_t colors;
  int32_t bits;
  int32_t format; /* BRIVANTO_RAW_FORMAT_* */
  void* owner;    /* the LibRaw image; released only by brivanto_libraw_free_preview */
  /* A JPEG preview whose bytes lie in the file as they are: data[stored_prefix
   * .. size) equals the file's bytes from stored_offset on (checked by reading
   * them). The first stored_prefix bytes are LibRaw's own (a start-of-image
   * marker, an EXIF block it adds); 0 when the preview is the file's bytes
   * alone. stored is 0 when the bytes were not found in the file. */
  int32_t stored;
  uint64_t stored_offset;
  uint64_t stored_prefix;
} brivanto_raw_preview;

typedef struct brivanto_raw_metadata {
  int32_t width;
  int32_t height;
  char camera_make[128];
  char camera_model[128];
  char lens_make[128];
  char lens_model[256];
  float iso;
  float shutter;            /* seconds */
  float aperture;           /* f-number */
  float focal_length;       /* millimetres */
  int64_t captured_at_unix; /* seconds since 1970-01-01 UTC; 0 when unknown */
  int32_t orientation;      /* LibRaw's flip code (0, 3, 5, 6), not an EXIF orientation */
} brivanto_raw_metadata;

/* The histogram of the sensor data as unpacked, not developed: one channel
 * per cell colour of the colour filter (a Bayer sensor's two greens apart,
 * as G1 and G2), or per component of demosaiced (linear) data. Each sample
 * has its own black level subtracted (common, per colour and per pattern
 * cell) and is binned linearly from 0 to the white level; samples at or
 * above the white level are counted as clipped (and in the top bin), those
 * at or below the black level as crushed (and in bin 0). Only the visible
 * area is counted, not the masked borders. */
#define BRIVANTO_RAW_HISTOGRAM_BINS 256
#define BRIVANTO_RAW_HISTOGRAM_MAX_CHANNELS 4

typedef struct brivanto_raw_histogram_channel {
  char name[4];          /* "R", "G1", "G2", "B"; "G" when only one channel is green */
  uint32_t black;        /* the channel's lowest black level */
  uint64_t total;        /* samples counted */
  uint64_t clipped_high; /* at or above the white level */
  uint64_t clipped_low;  /* at or below the black level */
  uint64_t counts[BRIVANTO_RAW_HISTOGRAM_BINS];
} brivanto_raw_histogram_channel;

typedef struct brivanto_raw_histogram {
  int32_t channel_count;
  uint32_t white; /* white level in sample units, black included */
  int32_t width;  /* visible area */
  int32_t height;
  brivanto_raw_histogram_channel channels[BRIVANTO_RAW_HISTOGRAM_MAX_CHANNELS];
} brivanto_raw_histogram;

/* Lets another thread stop a running development. Create it before the
 * render, cancel it any number of times from any thread, free it only after
 * the render has returned and no thread can still cancel it. */
typedef struct brivanto_libraw_cancel_token brivanto_libraw_cancel_token;

/* The camera's embedded preview (JPEG or bitmap), without touching the RAW data. */
int32_t brivanto_libraw_extract_preview(const char* path, brivanto_raw_preview* out, char* err,
                                        size_t err_cap);

/* Develops the RAW data into an 8-bit, 3-channel bitmap (camera white balance,
 * sRGB). A nonzero half_size develops at half the sensor resolution. The
 * token may be null. */
int32_t brivanto_libraw_render_preview(const char* path, int half_size, brivanto_libraw_cancel_token* token,
                                       brivanto_raw_preview* out, char* err, size_t err_cap);

/* Unpacks the sensor data (no development) and counts it into `out`. The
 * token may be null; a cancel stops the unpack and the count. Floating-point
 * data and unusual sensor layouts are BRIVANTO_LIBRAW_ERR_FORMAT. */
int32_t brivanto_libraw_raw_histogram(const char* path, brivanto_libraw_cancel_token* token,
                                      brivanto_raw_histogram* out, char* err, size_t err_cap);
int32_t brivanto_libraw_raw_histogram_fd(int fd, brivanto_libraw_cancel_token* token,
                                         brivanto_raw_histogram* out, char* err, size_t err_cap);

/* Identification only: opens the file, unpacks nothing. */
int32_t brivanto_libraw_read_metadata(const char* path, brivanto_raw_metadata* out, char* err,
                                      size_t err_cap);

int32_t brivanto_libraw_extract_preview_fd(int fd, brivanto_raw_preview* out, char* err, size_t err_cap);
int32_t brivanto_libraw_render_preview_fd(int fd, int half_size, brivanto_libraw_cancel_token* token,
                                          brivanto_raw_preview* out, char* err, size_t err_cap);
int32_t brivanto_libraw_read_metadata_fd(int fd, brivanto_raw_metadata* out, char* err, size_t err_cap);

/* Releases the record's image and zeroes it; null or already released is a no-op. */
void brivanto_libraw_free_preview(brivanto_raw_preview* preview);

/* Null when memory is exhausted. */
brivanto_libraw_cancel_token* brivanto_libraw_cancel_token_create(void);
void brivanto_libraw_cancel_token_cancel(brivanto_libraw_cancel_token* token);
void brivanto_libraw_cancel_token_free(brivanto_libraw_cancel_token* token);

#ifdef __cplusplus
}
#endif

#endif /* BRIVANTO_LIBRAW_H */
