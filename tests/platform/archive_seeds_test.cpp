// The fuzz seeds of the archive reader are written by the docwriter. This
// test keeps them in step with it: set MV_UPDATE_FUZZ_SEEDS=1 to rewrite them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/docwriter/archive_writer.h"

using docwriter::ArchiveWriter;
using docwriter::ObjectRef;

namespace {

// Writes a name, a value, a link and a counted list of children. The children are callbacks run in
// place, so nested objects take their archive indexes in the order they are written.
void FzNode(ArchiveWriter& w, const std::string& name, int value, ObjectRef link,
            const std::vector<ArchiveWriter::Record>& children) {
  w.Object("FzNode", 1, [&](ArchiveWriter&) {
    w.String(name).Int32(value);
    // Index 0 stands for no link and is written as a null object.
    if (link.index)
      w.Ref(link);
    else
      w.Null();
    w.Count(static_cast<std::uint32_t>(children.size()));
    for (const auto& c : children) c(w);
  });
}

void FzBag(ArchiveWriter& w, std::uint16_t schema,
           const std::vector<ArchiveWriter::Record>& items) {
  w.Object("FzBag", schema, [&](ArchiveWriter&) {
    w.StringArray({"one", "\xE2\x82\xAC", "\xE6\x97\xA5"});
    // Each count must equal the number of elements chained after it, or the reader would take
    // later fields for elements.
    w.Count(2).Word(1).Word(0xFFFF);
    w.Count(1).Dword(0xDEADBEEF);
    w.Count(3).Byte(1).Byte(2).Byte(3);
    w.Rect(0, 0, 10, 20).Double(0.5).Bool(true);
    // Schema 1 ends after the fixed fields, and any items passed in are ignored.
    if (schema >= 2) {
      w.Count(static_cast<std::uint32_t>(items.size()));
      for (const auto& c : items) c(w);
    }
  });
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Seeds() {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
  {
    ArchiveWriter w;
    FzNode(w, "leaf", 1, {}, {});
    seeds.emplace_back("leaf", w.Take());
  }
  {
    ArchiveWriter w;
    // The class takes index 1 and the first object index 2, so this names the root before it is
    // written.
    ObjectRef root{2};
    // The children cover a link to itself, a link from inside a bag back to the root, both bag
    // schemas, and a 300-character name, too long for a one-byte length. ObjectRef{3} is the first
    // child, as its class is already known.
    FzNode(w, "root", 0, {},
           {
               [&](ArchiveWriter&) { FzNode(w, "self", 1, ObjectRef{w.NextIndex()}, {}); },
               [&](ArchiveWriter&) {
                 FzBag(w, 2, {[&](ArchiveWriter&) { FzNode(w, "in bag", 2, root, {}); }});
               },
               [&](ArchiveWriter&) { FzBag(w, 1, {}); },
               [&](ArchiveWriter&) { FzNode(w, std::string(300, 'x'), 3, ObjectRef{3}, {}); },
           });
    // A string after the root shows whether the reader stops exactly at the end of the tree.
    w.String("tail \xF0\x9F\x8E\xB9");
    seeds.emplace_back("tree", w.Take());
  }
  {
    ArchiveWriter w;
    w.Object("FzNode", 1, [&](ArchiveWriter&) {
      w.String("many").Int32(0).Null().Count(200);
      // The loop must run as often as the count above says. Each child links back to object 2, the
      // node still being written.
      for (int i = 0; i < 200; ++i) FzNode(w, "", i, ObjectRef{2}, {});
    });
    seeds.emplace_back("many", w.Take());
  }
  return seeds;
}

}  // namespace

TEST(ArchiveFuzzSeeds, MatchWhatTheWriterWrites) {
  const std::string dir = std::string(MV_SOURCE_DIR) + "/tests/fuzz/corpus/archive/";
  const bool update = std::getenv("MV_UPDATE_FUZZ_SEEDS") != nullptr;
  for (const auto& [name, bytes] : Seeds()) {
    const std::string path = dir + name + ".bin";
    // Rewriting happens before the comparison, so an update run also checks that the files were
    // written correctly.
    if (update) {
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> stored((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, bytes) << path << " is out of date; run with MV_UPDATE_FUZZ_SEEDS=1";
  }
}
