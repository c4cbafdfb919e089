// Program entry: builds the application context on a start-up thread with an
// 8 MiB stack, then hands it to the platform shell on the main thread.
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "app_config.h"
#include "asset_table.h"
#include "shell.h"

namespace {

// A new thread's default stack is the platform's: 512 KiB for a secondary
// thread on macOS; on Linux glibc's follows the stack limit (`ulimit -s`,
// mostly 8 MiB), or a size of its own when there is none. The context is
// made on the same stack everywhere, a Linux main thread's usual 8 MiB, so
// that making it works alike whatever limit the user's shell has set.
constexpr std::size_t kStartupStackBytes = 8u * 1024u * 1024u;

struct Startup {
  std::unique_ptr<orvane::AppContext> context;
  std::string error;
};

void* create_context(void* data) {
  auto& startup = *static_cast<Startup*>(data);
  try {
    startup.context = orvane::create_app_context(orvane::program_assets());
  } catch (const std::exception& e) {
    startup.error = e.what();
  } catch (...) {
    startup.error = "unknown error";
  }
  return nullptr;
}

struct ThreadAttr {
  pthread_attr_t attr{};
  int status = pthread_attr_init(&attr);
  ~ThreadAttr() {
    if (status == 0) pthread_attr_destroy(&attr);
  }
};

int spawn_startup_thread(Startup& startup) {
  ThreadAttr attributes;
  if (attributes.status != 0) return attributes.status;
  if (int status = pthread_attr_setstacksize(&attributes.attr, kStartupStackBytes); status != 0)
    return status;
  pthread_t thread{};
  if (int status = pthread_create(&thread, &attributes.attr, create_context, &startup);
      status != 0)
    return status;
  return pthread_join(thread, nullptr);
}

}  // namespace

int main() {
  Startup startup;
  if (int status = spawn_startup_thread(startup); status != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(status));
    return orvane::kFailureExitStatus;
  }
  if (!startup.context) {
    std::fprintf(stderr, "the application context failed during creation: %s\n",
                 startup.error.c_str());
    return orvane::kFailureExitStatus;
  }
  try {
    return orvane::run_shell(*startup.context);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running application: %s\n", e.what());
    return orvane::kFailureExitStatus;
  }
}
