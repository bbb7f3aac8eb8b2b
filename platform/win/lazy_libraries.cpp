// Libraries loaded on first use; see lazy_libraries.h.
#include "platform/win/lazy_libraries.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#if defined(MV_LAZY_LIBRARIES) && !defined(__x86_64__)
#error "libraries are loaded on first use only on x86-64"
#endif

#ifdef MV_LAZY_LIBRARIES

// One stub per function (MV_LAZY_SYMBOL below): `name` jumps through its
// slot. Until its library is loaded the slot holds the stub's resolver,
// which passes the slot to the shared trampoline in r11 (a scratch register
// no argument uses). The trampoline keeps every argument register (and al,
// the vector count of variadic calls), has mv_lazy_resolve load the library
// and fill its slots, and jumps to the function with the caller's arguments
// and return address untouched. The slots lie in section mv_lazy_slots, so
// loading a library fills every slot of it at once.
extern "C" {

struct mv_lazy_slot {
  void* target;
  const char* name;
  long library;
};

__attribute__((visibility("hidden"))) extern mv_lazy_slot __start_mv_lazy_slots[];
__attribute__((visibility("hidden"))) extern mv_lazy_slot __stop_mv_lazy_slots[];
__attribute__((visibility("hidden"), used)) void* mv_lazy_resolve(mv_lazy_slot* slot);

}  // extern "C"

#endif

namespace {

constexpr int kLibraries = 5;
// In the order of LazyLibrary (and of the numbers in lazy_symbols.inc).
constexpr const char* kLibraryFiles[kLibraries] = {
    "libcairo.so.2", "libX11.so.6", "libfontconfig.so.1", "libpng16.so.16", "libfftw3f.so.3"};

[[maybe_unused]] std::mutex& LoadMutex() {
  static std::mutex m;
  return m;
}
[[maybe_unused]] void* g_handles[kLibraries] = {};
[[maybe_unused]] std::atomic<bool> g_loaded[kLibraries] = {};

#ifdef MV_LAZY_LIBRARIES
// Loads library `index` and points its stubs at its functions; false with
// the reason in `error`. Called with LoadMutex held.
bool Load(int index, std::string& error) {
  if (g_handles[index] != nullptr) return true;
  // Never unloaded: what their constructors set up (font caches, X
  // extension hooks, FFT wisdom) outlives any one instance of the plug-in.
  void* handle = ::dlopen(kLibraryFiles[index], RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    error = reason != nullptr ? reason : std::string("cannot load ") + kLibraryFiles[index];
    return false;
  }
  for (mv_lazy_slot* slot = __start_mv_lazy_slots; slot != __stop_mv_lazy_slots; ++slot) {
    if (slot->library != index) continue;
    // A name the library lacks keeps its resolver, which reports it.
    if (void* target = ::dlsym(handle, slot->name))
      __atomic_store_n(&slot->target, target, __ATOMIC_RELEASE);
  }
  g_handles[index] = handle;
  g_loaded[index].store(true, std::memory_order_release);
  return true;
}
#endif

}  // namespace

bool LoadLazyLibrary(LazyLibrary library, std::string& error) {
#ifdef MV_LAZY_LIBRARIES
  std::lock_guard lock(LoadMutex());
  return Load(static_cast<int>(library), error);
#else
  (void)library;
  (void)error;
  return true;
#endif
}

bool LoadDrawingLibraries(std::string& error) {
  for (LazyLibrary library :
       {LazyLibrary::kCairo, LazyLibrary::kX11, LazyLibrary::kFontconfig, LazyLibrary::kPng})
    if (!LoadLazyLibrary(library, error)) return false;
  return true;
}

void AdoptLazyLibraries() {
#ifdef MV_LAZY_LIBRARIES
  std::lock_guard lock(LoadMutex());
  for (int i = 0; i < kLibraries; ++i) {
    if (g_handles[i] != nullptr) continue;
    void* present = ::dlopen(kLibraryFiles[i], RTLD_NOW | RTLD_NOLOAD);
    if (present == nullptr) continue;
    ::dlclose(present);
    std::string error;
    Load(i, error);
  }
#endif
}

bool LazyLibraryLoaded(LazyLibrary library) {
#ifdef MV_LAZY_LIBRARIES
  const int index = static_cast<int>(library);
  if (g_loaded[index].load(std::memory_order_acquire)) return true;
  void* present = ::dlopen(kLibraryFiles[index], RTLD_NOW | RTLD_NOLOAD);
  if (present != nullptr) ::dlclose(present);
  return present != nullptr;
#else
  (void)library;
  return true;
#endif
}

#ifdef MV_LAZY_LIBRARIES

void* mv_lazy_resolve(mv_lazy_slot* slot) {
  std::string error;
  {
    std::lock_guard lock(LoadMutex());
    if (Load(static_cast<int>(slot->library), error)) {
      void* target = __atomic_load_n(&slot->target, __ATOMIC_ACQUIRE);
      if (g_handles[slot->library] != nullptr && ::dlsym(g_handles[slot->library], slot->name))
        return target;
      error = std::string(kLibraryFiles[slot->library]) + " has no " + slot->name;
    }
  }
  std::fprintf(stderr, "moduvane: %s\n", error.c_str());
  std::abort();
}

asm(R"(
  .pushsection .text
  .p2align 4
  .type mv_lazy_trampoline, @function
mv_lazy_trampoline:
  push %rbp
  mov %rsp, %rbp
  push %rdi
  push %rsi
  push %rdx
  push %rcx
  push %r8
  push %r9
  push %rax
  push %r11
  sub $128, %rsp
  movdqu %xmm0, 0(%rsp)
  movdqu %xmm1, 16(%rsp)
  movdqu %xmm2, 32(%rsp)
  movdqu %xmm3, 48(%rsp)
  movdqu %xmm4, 64(%rsp)
  movdqu %xmm5, 80(%rsp)
  movdqu %xmm6, 96(%rsp)
  movdqu %xmm7, 112(%rsp)
  mov %r11, %rdi
  call mv_lazy_resolve
  mov %rax, 128(%rsp)
  movdqu 0(%rsp), %xmm0
  movdqu 16(%rsp), %xmm1
  movdqu 32(%rsp), %xmm2
  movdqu 48(%rsp), %xmm3
  movdqu 64(%rsp), %xmm4
  movdqu 80(%rsp), %xmm5
  movdqu 96(%rsp), %xmm6
  movdqu 112(%rsp), %xmm7
  add $128, %rsp
  pop %r11
  pop %rax
  pop %r9
  pop %r8
  pop %rcx
  pop %rdx
  pop %rsi
  pop %rdi
  pop %rbp
  jmp *%r11
  .size mv_lazy_trampoline, .-mv_lazy_trampoline
  .popsection
)");

#define MV_LAZY_SYMBOL(library, name)                 \
  asm(".pushsection .text\n"                          \
      ".globl " #name                                 \
      "\n"                                            \
      ".hidden " #name                                \
      "\n"                                            \
      ".type " #name                                  \
      ", @function\n"                                 \
      ".p2align 3\n" #name                            \
      ":\n"                                           \
      "  jmp *mv_lazy_slot_" #name                    \
      "(%rip)\n"                                      \
      ".size " #name ", .-" #name                     \
      "\n"                                            \
      "mv_lazy_first_" #name                          \
      ":\n"                                           \
      "  lea mv_lazy_slot_" #name                     \
      "(%rip), %r11\n"                                \
      "  jmp mv_lazy_trampoline\n"                    \
      ".popsection\n"                                 \
      ".pushsection mv_lazy_slots,\"aw\",@progbits\n" \
      ".p2align 3\n"                                  \
      "mv_lazy_slot_" #name                           \
      ":\n"                                           \
      "  .quad mv_lazy_first_" #name                  \
      "\n"                                            \
      "  .quad mv_lazy_name_" #name                   \
      "\n"                                            \
      "  .quad " #library                             \
      "\n"                                            \
      ".popsection\n"                                 \
      ".pushsection .rodata\n"                        \
      "mv_lazy_name_" #name                           \
      ":\n"                                           \
      "  .asciz \"" #name                             \
      "\"\n"                                          \
      ".popsection\n");
#include "platform/win/lazy_symbols.inc"
#undef MV_LAZY_SYMBOL

#endif  // MV_LAZY_LIBRARIES
