// plugin_cycles <library> <cycles> [--blocks N] [--children]: loads the
// plug-in library, makes an instance through its entry, opens and resumes
// it, processes N blocks of full-scale input (0 by default) giving idle time
// after each, suspends and closes it and unloads the library, `cycles`
// times. Prints the bytes of heap in use after the first tenth of the
// cycles and after the last, one line each: "heap <cycle> <bytes>". With
// --children it then waits (at most 10 s) until its child processes have
// ended and prints "zombies <n>": the children that ended and stayed
// unreaped for a second. Exit status 1 when the library or its entry is
// missing.
#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst2/aeffect.h"

#if defined(__SANITIZE_ADDRESS__)
#define MV_CYCLES_ASAN 1
#endif

#if defined(MV_CYCLES_ASAN)
// The sanitizer runtime's count of heap bytes in use.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

size_t HeapInUse() {
#if defined(MV_CYCLES_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

using Entry = AEffect* (*)(audioMasterCallback);

bool Cycle(const char* library, int blocks) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", library, dlerror());
    return false;
  }
  auto entry = reinterpret_cast<Entry>(dlsym(handle, "VSTPluginMain"));
  AEffect* effect = entry != nullptr ? entry(&HostCallback) : nullptr;
  if (effect == nullptr) {
    std::fprintf(stderr, "no effect from %s\n", library);
    dlclose(handle);
    return false;
  }
  effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
  effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
  effect->dispatcher(effect, effSetBlockSize, 0, 64, nullptr, 0.0f);
  effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
  constexpr int kFrames = 64;
  std::vector<std::vector<float>> ins(static_cast<size_t>(effect->numInputs),
                                      std::vector<float>(kFrames, 1.0f));
  std::vector<std::vector<float>> outs(static_cast<size_t>(effect->numOutputs),
                                       std::vector<float>(kFrames));
  std::vector<float*> in_ptrs, out_ptrs;
  for (auto& b : ins) in_ptrs.push_back(b.data());
  for (auto& b : outs) out_ptrs.push_back(b.data());
  for (int i = 0; i < blocks; ++i) {
    effect->processReplacing(effect, in_ptrs.data(), out_ptrs.data(), kFrames);
    effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effIdle, 0, 0, nullptr, 0.0f);
  }
  effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  dlclose(handle);
  return true;
}

struct Children {
  int running = 0;
  int zombies = 0;
};

// This process's children, from /proc.
Children CountChildren() {
  Children c;
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return c;
  while (const dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...: the name may hold blanks and parentheses.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != self)
      continue;
    if (state == 'Z')
      ++c.zombies;
    else
      ++c.running;
  }
  closedir(proc);
  return c;
}

int WaitForChildren() {
  using Clock = std::chrono::steady_clock;
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  auto all_ended_since = Clock::time_point::max();
  for (;;) {
    const Children c = CountChildren();
    if (c.running == 0 && c.zombies == 0) return 0;
    const auto now = Clock::now();
    if (c.running == 0) {
      if (all_ended_since == Clock::time_point::max()) all_ended_since = now;
      if (now - all_ended_since > std::chrono::seconds(1)) return c.zombies;
    } else {
      all_ended_since = Clock::time_point::max();
    }
    if (now > give_up) return c.zombies;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: plugin_cycles <library> <cycles> [--blocks N] [--children]\n");
    return 2;
  }
  const int cycles = std::atoi(argv[2]);
  int blocks = 0;
  bool children = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--blocks") == 0 && i + 1 < argc)
      blocks = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--children") == 0)
      children = true;
  }
  const int warm = cycles / 10 > 0 ? cycles / 10 : 1;
  for (int i = 1; i <= cycles; ++i) {
    if (!Cycle(argv[1], blocks)) return 1;
    if (i == warm || i == cycles) std::printf("heap %d %zu\n", i, HeapInUse());
  }
  if (children) std::printf("zombies %d\n", WaitForChildren());
  return 0;
}
