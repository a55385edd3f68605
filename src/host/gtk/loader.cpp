#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "host/bridge/bridge.h"
#include "host/gtk/gtk_window.h"
#include "host/gtk/window_module.h"

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U  // Linux 6.3; older headers lack it
#endif

// The window module's bytes, put into the program at build time.
__asm__(".section .rodata\n"
        ".balign 16\n"
        ".globl fdsa_gtk_module_begin\n"
        "fdsa_gtk_module_begin:\n"
        ".incbin \"" FDSA_GTK_MODULE_FILE "\"\n"
        ".globl fdsa_gtk_module_end\n"
        "fdsa_gtk_module_end:\n"
        ".previous\n");
extern "C" const char fdsa_gtk_module_begin[];
extern "C" const char fdsa_gtk_module_end[];

namespace fdsa::host {

namespace {

bool hasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

Status writeAll(int fd, const char* p, const char* end) {
  while (p < end) {
    ssize_t n = ::write(fd, p, static_cast<size_t>(end - p));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(std::strerror(n < 0 ? errno : EIO), n < 0 ? errno : EIO);
    p += n;
  }
  return {};
}

// A descriptor holding the module's bytes, made the `way`th of three ways: a memfd that asks for
// execution (kernels with vm.memfd_noexec refuse to map the others executable, or refuse this
// one), a plain memfd, a nameless file of this user's under $XDG_RUNTIME_DIR.
Expected<int> moduleFile(int way) {
  int fd = -1;
  if (way == 0) {
    fd = memfd_create("ferncove-window", MFD_CLOEXEC | MFD_EXEC);
    if (fd < 0) return fail(std::string("memfd: ") + std::strerror(errno), errno);
  } else if (way == 1) {
    fd = memfd_create("ferncove-window", MFD_CLOEXEC);
    if (fd < 0) return fail(std::string("memfd: ") + std::strerror(errno), errno);
  } else {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return fail("no XDG_RUNTIME_DIR for a private file");
    fd = ::open(runtime, O_TMPFILE | O_RDWR | O_CLOEXEC, 0700);
    if (fd < 0) return fail(std::string(runtime) + ": " + std::strerror(errno), errno);
  }
  if (Status st = writeAll(fd, fdsa_gtk_module_begin, fdsa_gtk_module_end); !st) {
    ::close(fd);
    return std::unexpected(st.error());
  }
  return fd;
}

// Loads the module from memory (or a nameless file): nothing stays behind when the process ends.
// Every way that failed is in the error.
Expected<WindowModuleEntry> loadModule() {
  std::string why;
  for (int way = 0; way < 3; ++way) {
    auto fd = moduleFile(way);
    void* lib = nullptr;
    if (fd) {
      std::string path = "/proc/self/fd/" + std::to_string(*fd);
      lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      ::close(*fd);
    }
    if (lib) {
      void* entry = dlsym(lib, windowModuleEntry);
      if (!entry) return fail("cannot load the window: no entry in the window module");
      return reinterpret_cast<WindowModuleEntry>(entry);
    }
    // A missing GTK or WebKit library shows here: the caller falls back to a browser.
    why += why.empty() ? "" : "; ";
    why += fd ? std::string(dlerror()) : fd.error().text;
  }
  return fail("cannot load the window: " + why);
}

const ProgramCalls programCalls = {
    [](app::App& app, app::Host& host, Bridge& bridge) {
      app.startup(host);
      bridge.serve();
    },
    [](app::App& app) { app.shutdown(); },
    [](const Bridge& bridge) { return bridge.url(); },
    [](Bridge& bridge, std::string_view name, std::string_view json) { bridge.emit(name, json); },
};

}  // namespace

Status runGtkWindow(app::App& app, Bridge& bridge) {
  if (!hasDisplay()) return fail("no display to open a window on");
  auto entry = loadModule();
  if (!entry) return std::unexpected(entry.error());
  Status out;
  (*entry)(&programCalls, &app, &bridge, &out);
  return out;
}

}  // namespace fdsa::host
