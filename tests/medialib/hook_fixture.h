/* What the test plug-ins (hook_fixture.c) and the frame-hook tests share: the record a
 * hook's Configure receives by address, and the tags Process writes. */
#ifndef KESTREL_TESTS_HOOK_FIXTURE_H
#define KESTREL_TESTS_HOOK_FIXTURE_H

typedef struct HookRecord {
  char tag;      /* written by Process at the first zero byte of the picture's row 0 */
  int processed; /* Process calls */
  int released;  /* Release calls */
} HookRecord;

/* Process of a hook without a context writes this tag. */
#define HOOK_NULL_CONTEXT_TAG '0'

#endif
