/* An example frame-hook plug-in: inverts the picture, or turns it grey, or both.
 *
 *   -x "vhook=/path/kestrel_tone_hook.so invert"   a negative (the default without words)
 *   -x "vhook=/path/kestrel_tone_hook.so grey"     no colour, brightness kept
 *   -x "vhook=/path/kestrel_tone_hook.so|grey|invert"
 *
 * It works on 8-bit planar YUV, grey and packed 24-bit RGB or BGR pictures; pictures of
 * other formats pass unchanged. An unknown word makes Configure refuse the option. */
#include <libavutil/pixfmt.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "medialib/frame_hook_plugin.h"

#define EXPORT __attribute__((visibility("default")))

typedef struct Tone {
  int invert;
  int grey;
} Tone;

/* Chroma subsampling (as shifts) of the planar YUV formats handled; 0 for others. */
static int PlanarYuv(int format, int* shift_x, int* shift_y) {
  switch (format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
      *shift_x = 1, *shift_y = 1;
      return 1;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
      *shift_x = 1, *shift_y = 0;
      return 1;
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
      *shift_x = 0, *shift_y = 0;
      return 1;
    case AV_PIX_FMT_YUV440P:
    case AV_PIX_FMT_YUVJ440P:
      *shift_x = 0, *shift_y = 1;
      return 1;
    case AV_PIX_FMT_YUV411P:
      *shift_x = 2, *shift_y = 0;
      return 1;
    case AV_PIX_FMT_YUV410P:
      *shift_x = 2, *shift_y = 2;
      return 1;
    default:
      return 0;
  }
}

static void InvertPlane(uint8_t* data, int linesize, int width, int height) {
  for (int y = 0; y < height; ++y) {
    uint8_t* row = data + (ptrdiff_t)y * linesize;
    for (int x = 0; x < width; ++x) row[x] = (uint8_t)(255 - row[x]);
  }
}

static void FillPlane(uint8_t* data, int linesize, int width, int height, uint8_t value) {
  for (int y = 0; y < height; ++y) memset(data + (ptrdiff_t)y * linesize, value, (size_t)width);
}

/* Packed RGB or BGR: grey is the pixel's luma (weights 0.299, 0.587, 0.114). */
static void ProcessPacked(const Tone* tone, uint8_t* data, int linesize, int width, int height,
                          int red_first) {
  for (int y = 0; y < height; ++y) {
    uint8_t* p = data + (ptrdiff_t)y * linesize;
    for (int x = 0; x < width; ++x, p += 3) {
      if (tone->grey) {
        const int r = red_first ? p[0] : p[2], g = p[1], b = red_first ? p[2] : p[0];
        const uint8_t luma = (uint8_t)((299 * r + 587 * g + 114 * b + 500) / 1000);
        p[0] = p[1] = p[2] = luma;
      }
      if (tone->invert) {
        p[0] = (uint8_t)(255 - p[0]);
        p[1] = (uint8_t)(255 - p[1]);
        p[2] = (uint8_t)(255 - p[2]);
      }
    }
  }
}

EXPORT int Configure(void** context, int argc, char* argv[]) {
  Tone* tone = calloc(1, sizeof *tone);
  if (!tone) return -1;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "invert") == 0) {
      tone->invert = 1;
    } else if (strcmp(argv[i], "grey") == 0 || strcmp(argv[i], "gray") == 0) {
      tone->grey = 1;
    } else {
      free(tone);
      return -1;
    }
  }
  if (!tone->invert && !tone->grey) tone->invert = 1;
  *context = tone;
  return 0;
}

EXPORT void Process(void* context, KestrelHookPicture* picture, int format, int width, int height,
                    int64_t pts) {
  const Tone* tone = context;
  int shift_x = 0, shift_y = 0;
  (void)pts;
  if (!tone || width <= 0 || height <= 0) return;
  if (PlanarYuv(format, &shift_x, &shift_y)) {
    /* Chroma planes are rounded up, as the libraries size them. */
    const int chroma_width = -((-width) >> shift_x), chroma_height = -((-height) >> shift_y);
    if (tone->invert) InvertPlane(picture->data[0], picture->linesize[0], width, height);
    for (int plane = 1; plane <= 2; ++plane) {
      if (tone->grey) {
        FillPlane(picture->data[plane], picture->linesize[plane], chroma_width, chroma_height, 128);
      } else if (tone->invert) {
        InvertPlane(picture->data[plane], picture->linesize[plane], chroma_width, chroma_height);
      }
    }
  } else if (format == AV_PIX_FMT_GRAY8) {
    if (tone->invert) InvertPlane(picture->data[0], picture->linesize[0], width, height);
  } else if (format == AV_PIX_FMT_RGB24 || format == AV_PIX_FMT_BGR24) {
    ProcessPacked(tone, picture->data[0], picture->linesize[0], width, height,
                  format == AV_PIX_FMT_RGB24);
  }
}

EXPORT void Release(void* context) {
  free(context);
}
