// Loaded with LD_PRELOAD to make thread creation fail with EAGAIN, as when
// the system has no more threads or memory to give:
// - by default (the window tests), a thread asked for with an 8 MiB stack
//   fails, as when the system cannot give it that stack, and every other
//   thread is created as usual;
// - with ORVANE_THREADS_BEFORE_FAILING=N in the environment (the test
//   server's tests), the first N threads are created and every later one
//   fails.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stddef.h>
#include <stdlib.h>

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static int refused(const pthread_attr_t* attr) {
  static long created = 0;
  const char* allowed = getenv("ORVANE_THREADS_BEFORE_FAILING");
  if (allowed != NULL) return __atomic_fetch_add(&created, 1, __ATOMIC_RELAXED) >= atol(allowed);
  size_t stack = 0;
  return attr != NULL && pthread_attr_getstacksize(attr, &stack) == 0 &&
         stack == 8u * 1024u * 1024u;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                   void* arg) {
  if (refused(attr)) return EAGAIN;
  create_fn real = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
  return real(thread, attr, start, arg);
}
