/* The interface of a frame-hook plug-in: a shared object named on the conversion engine's
 * "vhook" option that processes every decoded picture before it is encoded. Plain C, so a
 * plug-in can be written in any language that exports C functions.
 *
 * A plug-in exports, with C linkage:
 *   int  Configure(void** context, int argc, char* argv[]);   optional
 *   void Process(void* context, KestrelHookPicture* picture, int pixel_format,
 *                int width, int height, int64_t pts);         required
 *   void Release(void* context);                              optional
 *
 * Configure is called once when the option is read, with argv[0] the plug-in's path and the
 * option's further words after it; it stores what Process needs in *context (null
 * otherwise) and returns 0, or non-zero to refuse the option. The strings of argv live as
 * long as the hook. Process is called on the conversion's worker thread for each picture,
 * in the picture's own pixel format (an AVPixelFormat value of the FFmpeg libraries the
 * program runs on), with pts in microseconds; it changes the picture in place and must not
 * keep the pointers. Release is called once at the end of the conversion. One loaded module
 * may serve several hooks, even in conversions running at the same time: keep state in the
 * context, not in globals. */
#ifndef KESTREL_FRAME_HOOK_PLUGIN_H
#define KESTREL_FRAME_HOOK_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KestrelHookPicture {
  uint8_t* data[4]; /* planes (packed formats use data[0] only) */
  int linesize[4];  /* bytes from one row of each plane to the next */
} KestrelHookPicture;

typedef int (*KestrelHookConfigure)(void** context, int argc, char* argv[]);
typedef void (*KestrelHookProcess)(void* context, KestrelHookPicture* picture, int pixel_format,
                                   int width, int height, int64_t pts);
typedef void (*KestrelHookRelease)(void* context);

#ifdef __cplusplus
}
#endif

#endif /* KESTREL_FRAME_HOOK_PLUGIN_H */
