#include "platform/win/library_pins.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Search {
  std::uintptr_t address;
  std::vector<std::string> needed;
};

// The DT_NEEDED names of the loaded object whose segments hold the address.
int CollectNeeded(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  const ElfW(Phdr)* dynamic = nullptr;
  bool holds = false;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    if (ph.p_type == PT_LOAD && search->address >= start && search->address - start < ph.p_memsz)
      holds = true;
    if (ph.p_type == PT_DYNAMIC) dynamic = &ph;
  }
  if (!holds) return 0;
  if (dynamic == nullptr) return 1;
  const auto* entries = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + dynamic->p_vaddr);
  std::uintptr_t strings = 0;
  for (const ElfW(Dyn)* d = entries; d->d_tag != DT_NULL; ++d)
    if (d->d_tag == DT_STRTAB) strings = d->d_un.d_ptr;
  if (strings == 0) return 1;
  // The loader has relocated the string table's address in place; a
  // loader that did not leaves it relative to the load address.
  if (strings < info->dlpi_addr) strings += info->dlpi_addr;
  for (const ElfW(Dyn)* d = entries; d->d_tag != DT_NULL; ++d)
    if (d->d_tag == DT_NEEDED)
      search->needed.emplace_back(reinterpret_cast<const char*>(strings + d->d_un.d_val));
  return 1;
}

}  // namespace

int PinNeededLibraries(const void* address) {
  Search search{reinterpret_cast<std::uintptr_t>(address), {}};
  dl_iterate_phdr(&CollectNeeded, &search);
  int pinned = 0;
  for (const std::string& name : search.needed) {
    // Already loaded as a dependency: this only marks it.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (handle == nullptr) continue;
    dlclose(handle);
    ++pinned;
  }
  return pinned;
}
