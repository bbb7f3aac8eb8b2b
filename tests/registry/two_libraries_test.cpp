// Two plug-in libraries in one process, loaded RTLD_LOCAL: each keeps its
// own registry and its own load-time registrations.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Owns one loaded library and the entry points found in it. The pointers are usable only while the
// object lives, as the destructor unloads the code behind them.
struct Probe {
  void* handle = nullptr;
  const void* (*registry)() = nullptr;
  int (*registered_at_load)() = nullptr;
  int (*has_type)(const char*) = nullptr;
  int (*type_count)() = nullptr;

  explicit Probe(const fs::path& path) {
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps one
    // copy's symbols from serving the other.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    registry = reinterpret_cast<const void* (*)()>(dlsym(handle, "probe_registry"));
    registered_at_load = reinterpret_cast<int (*)()>(dlsym(handle, "probe_registered_at_load"));
    has_type = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "probe_has_type"));
    type_count = reinterpret_cast<int (*)()>(dlsym(handle, "probe_type_count"));
  }
  ~Probe() {
    if (handle) dlclose(handle);
  }
  bool ok() const { return handle && registry && registered_at_load && has_type && type_count; }
};

TEST(TwoLibraries, KeepTheirRegistrationsApart) {
  const fs::path built = fs::path(MV_BINARY_DIR) / "tests/registry_lib/registry_probe.so";
  ASSERT_TRUE(fs::exists(built)) << built;
  const fs::path dir =
      fs::temp_directory_path() / ("mv_registry_probe_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // Two files are needed because the loader recognises a file it has already loaded and would
  // return the same library again, with one shared registry.
  fs::copy_file(built, dir / "probe_a.so", fs::copy_options::overwrite_existing);
  fs::copy_file(built, dir / "probe_b.so", fs::copy_options::overwrite_existing);
  {
    // The inner scope unloads both libraries before their directory is removed.
    Probe a(dir / "probe_a.so");
    Probe b(dir / "probe_b.so");
    ASSERT_TRUE(a.ok()) << dlerror();
    ASSERT_TRUE(b.ok()) << dlerror();

    EXPECT_NE(a.registry(), b.registry());
    EXPECT_EQ(a.registered_at_load(), 1);
    EXPECT_EQ(b.registered_at_load(), 1);
    EXPECT_TRUE(a.has_type("Probe probe_a"));
    EXPECT_FALSE(a.has_type("Probe probe_b"));
    EXPECT_TRUE(b.has_type("Probe probe_b"));
    EXPECT_FALSE(b.has_type("Probe probe_a"));
    // Both hold the built-in types too, and nothing of this test program.
    EXPECT_EQ(a.type_count(), 144);
    // The 143 built-in types plus the one type this library registers at load; 145 would mean that
    // the other's had leaked in.
    EXPECT_EQ(b.type_count(), 144);
    EXPECT_TRUE(a.has_type("BI2"));
  }
  fs::remove_all(dir);
}

}  // namespace
