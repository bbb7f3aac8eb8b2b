// plugin_cycles <library> <cycles> [--blocks N] [--editor] [--children]
//               [--startup]:
// loads the plug-in library, makes an instance through its entry, opens and
// resumes it, processes N blocks of full-scale input (0 by default) giving
// idle time after each, suspends and closes it and unloads the library,
// `cycles` times. With --editor each cycle also opens the editor as a
// window of its own (on $DISPLAY), gives it idle time to paint and closes it
// before the instance closes; the host holds a connection of its own to the
// display for the whole run, as a host with a window does (and so the server
// does not reset each time the plug-in's connection closes). Prints after the first tenth of the
// cycles and after the last, one line each: "heap <cycle> <bytes>" (heap in use), "rss <cycle>
// <bytes>" (resident memory) and "fds <cycle> <n>" (open file descriptors), and after the last
// cycle "mapped <0|1>": whether the library stayed in memory after its last unload. With --children
// it then waits (at most 10 s) until its child processes have ended and prints "zombies <n>": the
// children that ended and stayed unreaped for a second. With --startup the first cycle's first
// block is a host's first block of 512 frames at 48 kHz that starts a note
// (middle C, velocity 100), and it prints "loaded <names>" (which of the
// libraries the plug-in loads on first use are in the process after that
// block, "-" for none), "startup_ns <n>" (from dlopen to
// the end of that block), "entry_rss <bytes>", "entry_private <bytes>" and
// "entry_heap <bytes>" (what resident memory, its private dirty part and the
// heap in use grew by from before dlopen to after the entry call) and "first_block_peak <x>" (the
// largest output sample of that block, magnitude). Exit status 1 when the library or its entry is
// missing or the editor does not open.
#include <dirent.h>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Pages this process wrote or allocated (anonymous memory, the heap,
// relocated and written library data): resident memory less the clean
// pages of files, which every process that maps the same libraries shares.
size_t PrivateDirtyBytes() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string line;
  size_t total = 0;
  while (std::getline(rollup, line)) {
    size_t kb = 0;
    if (std::sscanf(line.c_str(), "Private_Dirty: %zu kB", &kb) == 1) total += kb * 1024;
  }
  return total;
}

int OpenDescriptors() {
  int n = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (const dirent* e = readdir(fds))
      if (e->d_name[0] != '.') ++n;
    closedir(fds);
    --n;  // the one reading the folder
  }
  return n;
}

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

using Entry = AEffect* (*)(audioMasterCallback);

// What --startup reports of the first cycle.
struct Startup {
  bool wanted = false;
  long long nanoseconds = 0;
  long long entry_rss = 0;
  long long entry_heap = 0;
  long long entry_private = 0;
  float first_block_peak = 0.0f;
  std::string loaded;
};

// The first block of a host that has just loaded a synth: a note starts.
void FirstBlock(AEffect* effect, float** ins, float** outs, int frames, Startup& startup) {
  VstMidiEvent note{};
  note.type = kVstMidiType;
  note.byteSize = sizeof(VstMidiEvent);
  note.midiData[0] = static_cast<char>(0x90);
  note.midiData[1] = 60;
  note.midiData[2] = 100;
  VstEvents events{};
  events.numEvents = 1;
  events.events[0] = reinterpret_cast<VstEvent*>(&note);
  effect->dispatcher(effect, effProcessEvents, 0, 0, &events, 0.0f);
  effect->processReplacing(effect, ins, outs, frames);
  for (int c = 0; c < effect->numOutputs; ++c)
    for (int i = 0; i < frames; ++i)
      startup.first_block_peak = std::max(startup.first_block_peak, std::fabs(outs[c][i]));
}

// Which of the libraries the plug-in loads on first use are in the process
// now (names joined by ","; "-" for none).
std::string LoadedOnFirstUse() {
  std::string names;
  for (const char* file :
       {"libcairo.so.2", "libX11.so.6", "libfontconfig.so.1", "libpng16.so.16", "libfftw3f.so.3"}) {
    void* loaded = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (loaded == nullptr) continue;
    dlclose(loaded);
    names += names.empty() ? file : std::string(",") + file;
  }
  return names.empty() ? "-" : names;
}

// The host's own display connection, through libX11 loaded at run time (the
// host links nothing the plug-in needs). Null when there is none.
void* OpenHostDisplay() {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return nullptr;
  using OpenDisplay = void* (*)(const char*);
  auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
  return open != nullptr ? open(nullptr) : nullptr;
}

bool Cycle(const char* library, int blocks, bool editor, Startup& startup) {
  using Clock = std::chrono::steady_clock;
  const long long rss_before = static_cast<long long>(ResidentBytes());
  const long long heap_before = static_cast<long long>(HeapInUse());
  const long long private_before = static_cast<long long>(PrivateDirtyBytes());
  const auto start = Clock::now();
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
  if (startup.wanted) {
    startup.entry_rss = static_cast<long long>(ResidentBytes()) - rss_before;
    startup.entry_heap = static_cast<long long>(HeapInUse()) - heap_before;
    startup.entry_private = static_cast<long long>(PrivateDirtyBytes()) - private_before;
  }
  const int frames = startup.wanted ? 512 : 64;
  effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
  effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, startup.wanted ? 48000.0f : 44100.0f);
  effect->dispatcher(effect, effSetBlockSize, 0, frames, nullptr, 0.0f);
  effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
  std::vector<std::vector<float>> ins(static_cast<size_t>(effect->numInputs),
                                      std::vector<float>(frames, 1.0f));
  std::vector<std::vector<float>> outs(static_cast<size_t>(effect->numOutputs),
                                       std::vector<float>(frames));
  std::vector<float*> in_ptrs, out_ptrs;
  for (auto& b : ins) in_ptrs.push_back(b.data());
  for (auto& b : outs) out_ptrs.push_back(b.data());
  if (startup.wanted) {
    FirstBlock(effect, in_ptrs.data(), out_ptrs.data(), frames, startup);
    startup.nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    startup.loaded = LoadedOnFirstUse();
    startup.wanted = false;
  }
  for (int i = 0; i < blocks; ++i) {
    effect->processReplacing(effect, in_ptrs.data(), out_ptrs.data(), frames);
    effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effIdle, 0, 0, nullptr, 0.0f);
  }
  bool ok = true;
  if (editor) {
    // No parent window: the editor opens as a window of its own.
    ok = effect->dispatcher(effect, effEditOpen, 0, 0, nullptr, 0.0f) != 0;
    if (!ok) std::fprintf(stderr, "the editor did not open\n");
    for (int i = 0; ok && i < 4; ++i) effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
    if (ok) effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
  }
  effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  dlclose(handle);
  return ok;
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
    std::fprintf(stderr,
                 "usage: plugin_cycles <library> <cycles> [--blocks N] [--editor] [--children] "
                 "[--startup]\n");
    return 2;
  }
  const int cycles = std::atoi(argv[2]);
  int blocks = 0;
  bool children = false;
  bool editor = false;
  Startup startup;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--blocks") == 0 && i + 1 < argc)
      blocks = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--children") == 0)
      children = true;
    else if (std::strcmp(argv[i], "--editor") == 0)
      editor = true;
    else if (std::strcmp(argv[i], "--startup") == 0)
      startup.wanted = true;
  }
  if (editor && OpenHostDisplay() == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const int warm = cycles / 10 > 0 ? cycles / 10 : 1;
  for (int i = 1; i <= cycles; ++i) {
    const bool report_startup = startup.wanted;
    if (!Cycle(argv[1], blocks, editor, startup)) return 1;
    if (report_startup)
      std::printf(
          "loaded %s\nstartup_ns %lld\nentry_rss %lld\nentry_private %lld\nentry_heap %lld\n"
          "first_block_peak %g\n",
          startup.loaded.c_str(), startup.nanoseconds, startup.entry_rss, startup.entry_private,
          startup.entry_heap, static_cast<double>(startup.first_block_peak));
    if (i == warm || i == cycles) {
      std::printf("heap %d %zu\nrss %d %zu\nfds %d %d\n", i, HeapInUse(), i, ResidentBytes(), i,
                  OpenDescriptors());
      std::fflush(stdout);
    }
  }
  void* stayed = dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD);
  std::printf("mapped %d\n", stayed != nullptr ? 1 : 0);
  if (stayed != nullptr) dlclose(stayed);
  if (children) std::printf("zombies %d\n", WaitForChildren());
  return 0;
}
