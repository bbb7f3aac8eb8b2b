// The creation hook and the engine's own name-to-factory table, shared by
// every engine instance of the library.
#include "engine/dsp_factory.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

struct Table {
  std::mutex lock;
  std::map<std::string, DspFactoryFunc> factories;
};

Table& GetTable() {
  static Table t;
  return t;
}

// Constant-initialised, so a registry installing it from another file's
// static initialiser finds it ready.
constinit std::atomic<DspCreationHook> g_hook{nullptr};

}  // namespace

void SetDspCreationHook(DspCreationHook hook) { g_hook.store(hook, std::memory_order_release); }

void RegisterDspFactory(const std::string& name, DspFactoryFunc factory) {
  Table& t = GetTable();
  std::lock_guard<std::mutex> g(t.lock);
  t.factories[name] = factory;
}

ug_base* CreateDspObjectByName(const std::string& name) {
  if (DspCreationHook hook = g_hook.load(std::memory_order_acquire)) {
    if (ug_base* object = hook(name)) return object;
  }
  DspFactoryFunc f = nullptr;
  {
    Table& t = GetTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.factories.find(name);
    if (it != t.factories.end()) f = it->second;
  }
  return f ? f() : nullptr;
}
