/* Preloaded into the other player by bench/player/run: prints on stderr, once each, the
 * monotonic time at which the player opens its input and at which it hands its first
 * picture to SDL, so its open-to-first-picture time is measured as kestrel-player's own
 * --stats measures it (from opening the file to the first picture handed to the display). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static void Mark(const char* what, int* done) {
  if (*done) return;
  *done = 1;
  fprintf(stderr, "first-picture-probe %.6f %s\n", Now(), what);
}

static int opened, shown;

int avformat_open_input(void** context, const char* url, const void* format, void** options) {
  static int (*real)(void**, const char*, const void*, void**);
  if (!real) real = (int (*)(void**, const char*, const void*, void**))dlsym(RTLD_NEXT, __func__);
  Mark("open", &opened);
  return real(context, url, format, options);
}

int SDL_UpdateTexture(void* texture, const void* rect, const void* pixels, int pitch) {
  static int (*real)(void*, const void*, const void*, int);
  if (!real) real = (int (*)(void*, const void*, const void*, int))dlsym(RTLD_NEXT, __func__);
  Mark("picture", &shown);
  return real(texture, rect, pixels, pitch);
}

int SDL_UpdateYUVTexture(void* texture, const void* rect, const unsigned char* y, int y_pitch,
                         const unsigned char* u, int u_pitch, const unsigned char* v,
                         int v_pitch) {
  static int (*real)(void*, const void*, const unsigned char*, int, const unsigned char*, int,
                     const unsigned char*, int);
  if (!real) {
    real = (int (*)(void*, const void*, const unsigned char*, int, const unsigned char*, int,
                    const unsigned char*, int))dlsym(RTLD_NEXT, __func__);
  }
  Mark("picture", &shown);
  return real(texture, rect, y, y_pitch, u, u_pitch, v, v_pitch);
}
