// Name-to-factory table shared by every engine instance of the process.
#include "engine/dsp_factory.h"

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
}  // namespace

void RegisterDspFactory(const std::string& name, DspFactoryFunc factory) {
  Table& t = GetTable();
  std::lock_guard<std::mutex> g(t.lock);
  t.factories[name] = factory;
}

ug_base* CreateDspObjectByName(const std::string& name) {
  DspFactoryFunc f = nullptr;
  {
    Table& t = GetTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.factories.find(name);
    if (it != t.factories.end()) f = it->second;
  }
  return f ? f() : nullptr;
}
