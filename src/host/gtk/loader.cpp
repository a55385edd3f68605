#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/gtk/gtk_window.h"
#include "host/gtk/window_module.h"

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

// Loads the module from memory: no file is written, and it goes with the process.
Expected<WindowModuleEntry> loadModule() {
  int fd = memfd_create("ferncove-window", MFD_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot load the window: ") + std::strerror(errno), errno);
  const char* p = fdsa_gtk_module_begin;
  while (p < fdsa_gtk_module_end) {
    ssize_t n = ::write(fd, p, static_cast<size_t>(fdsa_gtk_module_end - p));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = errno;
      ::close(fd);
      return fail(std::string("cannot load the window: ") + std::strerror(e), e);
    }
    p += n;
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ::close(fd);
  // A missing GTK or WebKit library shows here: the caller falls back to a browser.
  if (!lib) return fail(std::string("cannot load the window: ") + dlerror());
  void* entry = dlsym(lib, windowModuleEntry);
  if (!entry) return fail("cannot load the window: no entry in the window module");
  return reinterpret_cast<WindowModuleEntry>(entry);
}

}  // namespace

Status runGtkWindow(app::App& app, Bridge& bridge) {
  if (!hasDisplay()) return fail("no display to open a window on");
  auto entry = loadModule();
  if (!entry) return std::unexpected(entry.error());
  Status out;
  (*entry)(&app, &bridge, &out);
  return out;
}

}  // namespace fdsa::host
