// Loaded with LD_PRELOAD by the window tests: a thread asked for with an 8 MiB
// stack fails with EAGAIN, as when the system cannot give it that stack.
// Every other thread is created as usual.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stddef.h>

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  size_t stack = 0;
  if (attr != NULL && pthread_attr_getstacksize(attr, &stack) == 0 && stack == 8u * 1024u * 1024u)
    return EAGAIN;
  create_fn real = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
  return real(thread, attr, start, arg);
}
