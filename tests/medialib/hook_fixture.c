/* Test plug-ins, built three times: with every entry point, with Process only, and without
 * Process. Configure takes the address of a HookRecord in hexadecimal (or "refuse"). */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "medialib/frame_hook_plugin.h"
#include "tests/medialib/hook_fixture.h"

#define EXPORT __attribute__((visibility("default")))

#ifdef HOOK_WITH_CONFIGURE
EXPORT int Configure(void** context, int argc, char* argv[]) {
  if (argc > 1 && strcmp(argv[1], "refuse") == 0) return 22;
  *context = argc > 1 ? (void*)(uintptr_t)strtoull(argv[1], NULL, 16) : NULL;
  return 0;
}

EXPORT void Release(void* context) {
  if (context) ((HookRecord*)context)->released++;
}
#endif

#ifdef HOOK_WITH_PROCESS
EXPORT void Process(void* context, KestrelHookPicture* picture, int pixel_format, int width,
                    int height, int64_t pts) {
  HookRecord* record = context;
  uint8_t* row = picture->data[0];
  (void)pixel_format, (void)height, (void)pts;
  if (record) record->processed++;
  for (int x = 0; x < width; ++x) {
    if (row[x] == 0) {
      row[x] = (uint8_t)(record ? record->tag : HOOK_NULL_CONTEXT_TAG);
      return;
    }
  }
}
#endif
