// The host chunk: exact layout, round trips, older tags, one-program
// chunks and hostile input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/engine/patch_fixture.h"
#include "tools/docwriter/archive_writer.h"

namespace {

using namespace ptest;

// A container with two panel controls (ids 11 and 22) and one float patch
// parameter.
struct Bank {
  // Members are built in this order and destroyed in reverse, so the module outlives the plug that
  // points to it, and the owner outlives the manager.
  Module module;
  Owner owner;
  CPatchManager manager;
  int current = 0;
  Control c1{"Cutoff", 11, &current}, c2{"Res", 22, &current};
  Plug<float, MetaData_float> plug{datatype::kFloat, "0.5", &module};
  FloatPatchParameter* p = nullptr;
  Bank() {
    manager.SetOwner(&owner);
    owner.params = {&c1, &c2};
    // The cast relies on the plug being declared as a float, for which the manager creates a
    // FloatPatchParameter.
    p = static_cast<FloatPatchParameter*>(manager.GetOrCreateParameter(&plug, 0));
  }
  // Gives every program values of its own, so a slot mix-up shows: program 7 gets the texts "7"
  // and "r21", the value 1.75 and the name "Prog 7". Quarter steps are exact in a float, so tests
  // can compare with equality. The program has to be selected before the plug is set, because the
  // value goes into the current slot.
  void Fill() {
    for (int k = 0; k < 128; ++k) {
      c1.texts[static_cast<std::size_t>(k)] = CString(std::to_string(k));
      c2.texts[static_cast<std::size_t>(k)] = CString("r" + std::to_string(k * 3));
      manager.SetProgram(k);
      plug.var.SetValue(static_cast<float>(k) * 0.25f);
      manager.SetProgramName("Prog " + std::to_string(k), k);
    }
    manager.SetProgram(0);
  }
};

// Copies the bytes out because a number that follows strings of varying length may sit at an
// unaligned offset.
int32_t IntAt(const std::vector<uint8_t>& b, std::size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Reads an 8-bit archive string at `at` and moves past it.
std::string StringAt(const std::vector<uint8_t>& b, std::size_t& at) {
  // A single length byte is enough for the short names and values used here.
  const std::size_t n = b[at++];
  std::string s(reinterpret_cast<const char*>(b.data() + at), n);
  at += n;
  return s;
}

TEST(HostChunk, BankLayoutIsExact) {
  Bank bank;
  bank.Fill();
  // The argument false exports the whole bank; true exports only the current program.
  const std::vector<uint8_t> c = bank.manager.ExportChunk(false);
  EXPECT_EQ(IntAt(c, 0), 0xD00CB);
  EXPECT_EQ(IntAt(c, 4), 2);
  EXPECT_EQ(IntAt(c, 8), 1);
  EXPECT_EQ(IntAt(c, 12), 11);
  EXPECT_EQ(IntAt(c, 16), 22);
  EXPECT_EQ(IntAt(c, 20), 0);  // the handle
  EXPECT_EQ(IntAt(c, 24), 128);
  // Seven 4-byte integers make up the header: the tag, two counts, two control ids, one handle and
  // the program count, 28 bytes in all.
  std::size_t at = 28;
  for (int k = 0; k < 128; ++k) ASSERT_EQ(StringAt(c, at), "Prog " + std::to_string(k));
  // Texts are grouped by control and not by program: all 128 of the first control come before any
  // of the second.
  for (int k = 0; k < 128; ++k) ASSERT_EQ(StringAt(c, at), std::to_string(k));
  for (int k = 0; k < 128; ++k) ASSERT_EQ(StringAt(c, at), "r" + std::to_string(k * 3));
  EXPECT_EQ(IntAt(c, at), 128);
  at += 4;
  for (int k = 0; k < 128; ++k) {
    float f;
    std::memcpy(&f, c.data() + at + 4 * static_cast<std::size_t>(k), 4);
    ASSERT_EQ(f, k * 0.25f);
  }
  // 128 floats of 4 bytes each.
  at += 512;
  // The current program, as a trailing field.
  EXPECT_EQ(IntAt(c, at), kChunkFieldCurrentProgram);
  EXPECT_EQ(IntAt(c, at + 4), 4);
  EXPECT_EQ(IntAt(c, at + 8), 0);
  // The trailer is three integers, tag, length and program, and nothing follows it.
  EXPECT_EQ(at + 12, c.size());
}

// A meter's reading is not state: a bank leaves it out, and the reading an
// older bank stored does not reach the meter.
TEST(HostChunk, OutputsAreNotStored) {
  Bank a;
  a.Fill();
  Control meter{"VU", 33, &a.current};
  meter.output = true;
  meter.texts.fill(CString("-1.000"));
  a.owner.params.push_back(&meter);
  const std::vector<uint8_t> c = a.manager.ExportChunk(false);
  // The owner now has three controls, but only the two that are not outputs are counted.
  EXPECT_EQ(IntAt(c, 4), 2);
  const std::string bytes(c.begin(), c.end());
  EXPECT_EQ(bytes.find("-1.000"), std::string::npos);

  docwriter::ArchiveWriter w;
  w.Int32(0xD00CA).Int32(2).Int32(11).Int32(33).Int32(1).String("P");
  w.String("4.5").String("-1.000");
  Bank b;
  Control reading{"VU", 33, &b.current};
  reading.output = true;
  b.owner.params.push_back(&reading);
  // The stored reading for id 33 still has to be read past to keep the texts in step, but it is
  // dropped without a message, unlike an id that no control has.
  ASSERT_TRUE(b.manager.ImportChunk(w.Data().data(), w.Size(), false));
  EXPECT_EQ(b.c1.texts[0], "4.5");
  EXPECT_TRUE(reading.texts[0].IsEmpty());
  EXPECT_TRUE(b.owner.messages.empty());
}

// The current program travels in a trailer that older chunks lack; a
// trailer that is there must be whole, what follows it is ignored.
TEST(HostChunk, ABankBringsBackItsCurrentProgram) {
  Bank a;
  a.Fill();
  a.manager.SetProgram(7);
  const std::vector<uint8_t> c = a.manager.ExportChunk(false);
  // Cutting off the 12-byte trailer leaves exactly what a chunk without the field looks like.
  const std::vector<uint8_t> older(c.begin(), c.end() - 12);
  auto with_fields = [&](std::initializer_list<int32_t> words) {
    std::vector<uint8_t> bytes = older;
    for (int32_t w : words) {
      const auto* p = reinterpret_cast<const uint8_t*>(&w);
      bytes.insert(bytes.end(), p, p + 4);
    }
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool taken;
    int program;
  };
  const int32_t kTag = kChunkFieldCurrentProgram;
  // The length decides whether a trailer is whole. Length 8 followed by 7 and 99 is complete, and
  // the extra word is skipped; length 8 followed by 7 alone is 4 bytes short, and the chunk is
  // refused. A program outside 0 to 127 does not spoil the bank: it is reported as -1, the same as
  // no program at all.
  const Case cases[] = {
      {"as written", c, true, 7},
      {"older chunk", older, true, -1},
      {"a host's padding after it", with_fields({kTag, 4, 7, -1, -1}), true, 7},
      {"padding after an older chunk", with_fields({0x11223344, 4}), true, -1},
      {"a later version's longer trailer", with_fields({kTag, 8, 7, 99}), true, 7},
      {"a program outside the slots", with_fields({kTag, 4, 128}), true, -1},
      {"a negative program", with_fields({kTag, 4, -3}), true, -1},
      {"a trailer cut short", with_fields({kTag, 8, 7}), false, -1},
      {"a trailer without a program", with_fields({kTag, 0}), false, -1},
      {"a negative length", with_fields({kTag, -4, 7}), false, -1},
      {"the tag alone", with_fields({kTag}), false, -1},
  };
  for (const Case& k : cases) {
    Bank b;
    // No case expects -5, so the check also proves that a successful import writes the value.
    int program = -5;
    EXPECT_EQ(b.manager.ImportChunk(k.bytes.data(), k.bytes.size(), false, nullptr, &program),
              k.taken)
        << k.what;
    if (!k.taken) continue;
    EXPECT_EQ(program, k.program) << k.what;
    EXPECT_EQ(b.p->GetProgramValue(7), 1.75f) << k.what;  // the bank itself loads either way
  }
  // One program carries no field: it ends with its one value.
  const std::vector<uint8_t> one = a.manager.ExportChunk(true);
  float last = 0.0f;
  std::memcpy(&last, one.data() + one.size() - 4, 4);
  // Program 7 is current in the exporter, and its value is 7 * 0.25.
  EXPECT_EQ(last, 1.75f);
}

TEST(HostChunk, ExportImportExportIsByteIdentical) {
  Bank a;
  a.Fill();
  const std::vector<uint8_t> first = a.manager.ExportChunk(false);
  Bank b;
  ASSERT_TRUE(b.manager.ImportChunk(first.data(), first.size(), false));
  EXPECT_EQ(b.manager.ExportChunk(false), first);
  EXPECT_TRUE(b.owner.messages.empty());
  // The plug started at its default of 0.5, so 0 shows that the import also updated the live value
  // and not just the stored slots.
  EXPECT_EQ(b.plug.var.GetValue(), 0.0f);  // program 0 was refreshed
  b.manager.SetProgram(9);
  EXPECT_EQ(b.plug.var.GetValue(), 2.25f);
}

TEST(HostChunk, OneProgramChunkImportsIntoTheCurrentProgramOnly) {
  Bank a;
  a.Fill();
  a.manager.SetProgram(5);
  const std::vector<uint8_t> one = a.manager.ExportChunk(true);
  // Offset 24 is the program count, 128 in a whole bank.
  EXPECT_EQ(IntAt(one, 24), 1);
  Bank b;
  b.manager.SetProgram(9);
  ASSERT_TRUE(b.manager.ImportChunk(one.data(), one.size(), true));
  // Program 5 of the exporter lands in slot 9, the importer's current one: the position in the
  // source bank is not carried over.
  EXPECT_EQ(b.manager.GetProgramName(9), "Prog 5");
  EXPECT_EQ(b.c1.texts[9], "5");
  EXPECT_EQ(b.p->GetProgramValue(9), 1.25f);
  EXPECT_EQ(b.plug.var.GetValue(), 1.25f);
  for (int k = 0; k < 128; ++k) {
    if (k == 9) continue;
    // 0.5 is the plug's default, which slots untouched by the import must still hold.
    ASSERT_EQ(b.p->GetProgramValue(k), 0.5f) << k;
    ASSERT_TRUE(b.c1.texts[static_cast<std::size_t>(k)].IsEmpty()) << k;
  }
  // A whole bank read as one program still writes only the current slot.
  const std::vector<uint8_t> whole = a.manager.ExportChunk(false);
  Bank c;
  c.manager.SetProgram(3);
  c.manager.ImportChunk(whole.data(), whole.size(), true);
  for (int k = 0; k < 128; ++k) {
    if (k != 3) {
      ASSERT_EQ(c.p->GetProgramValue(k), 0.5f) << k;
    }
  }
}

// Older chunks, written the way their writers did.
TEST(HostChunk, OlderTagsImport) {
  auto texts = [](docwriter::ArchiveWriter& w, int programs, const char* prefix) {
    for (int k = 0; k < programs; ++k) w.String(prefix + std::to_string(k));
  };
  {  // 0xD00CA: ids, no patch parameters
    docwriter::ArchiveWriter w;
    // One control with id 22 and two programs. This form has no count of patch parameters, so the
    // program count follows the ids directly.
    w.Int32(0xD00CA).Int32(1).Int32(22).Int32(2);
    texts(w, 2, "n");
    texts(w, 2, "v");
    Bank b;
    ASSERT_TRUE(b.manager.ImportChunk(w.Data().data(), w.Size(), false));
    EXPECT_EQ(b.manager.GetProgramName(1), "n1");
    EXPECT_EQ(b.c2.texts[1], "v1");
    EXPECT_TRUE(b.c1.texts[1].IsEmpty());
  }
  {  // 0xD00BA: by position
    docwriter::ArchiveWriter w;
    // No ids are stored, so the first text goes to the owner's first control and the second to its
    // next.
    w.Int32(0xD00BA).Int32(2).Int32(1).String("only");
    w.String("first").String("second");
    Bank b;
    ASSERT_TRUE(b.manager.ImportChunk(w.Data().data(), w.Size(), false));
    EXPECT_EQ(b.c1.texts[0], "first");
    EXPECT_EQ(b.c2.texts[0], "second");
  }
  {  // 0xD00FA: by name
    docwriter::ArchiveWriter w;
    // Names take the place of ids. No control is called "Nothing", so its text is read and
    // dropped, and one message reports it.
    w.Int32(0xD00FA).Int32(2).String("Res").String("Nothing").Int32(1).String("p");
    w.String("resvalue").String("lost");
    Bank b;
    ASSERT_TRUE(b.manager.ImportChunk(w.Data().data(), w.Size(), false));
    EXPECT_EQ(b.c2.texts[0], "resvalue");
    EXPECT_EQ(b.owner.messages, (std::vector<std::string>{"Some parameters could not be loaded"}));
  }
  {  // any other tag: nothing changes, nothing is shown
    docwriter::ArchiveWriter w;
    w.Int32(0xD00CC).Int32(0).Int32(0);
    Bank b;
    b.manager.ImportChunk(w.Data().data(), w.Size(), false);
    EXPECT_TRUE(b.owner.messages.empty());
    // This is the name a program has before anything is loaded, so the import left it alone.
    EXPECT_EQ(b.manager.GetProgramName(0), "Patch   1");
  }
}

TEST(HostChunk, MissingIdShowsOneMessageAndLoadsTheRest) {
  Bank a;
  a.Fill();
  // The ids change in the exporter only, so the importer recognises neither control. The two
  // misses together must give one message, not two.
  a.c1.id = 99;  // no such control in the importer
  a.c2.id = 98;
  const std::vector<uint8_t> c = a.manager.ExportChunk(false);
  Bank b;
  ASSERT_TRUE(b.manager.ImportChunk(c.data(), c.size(), false));
  EXPECT_EQ(b.owner.messages.size(), 1u);
  EXPECT_EQ(b.p->GetProgramValue(4), 1.0f);  // patch parameters still load
}

TEST(HostChunk, EqualIdsTakeControlsInTurn) {
  Bank a;
  // With the same id twice, each entry must go to the next control not yet used. Taking the first
  // match both times would overwrite "one" with "two" and leave the second control empty.
  a.c2.id = 11;
  a.c1.texts[0] = "one";
  a.c2.texts[0] = "two";
  const std::vector<uint8_t> c = a.manager.ExportChunk(false);
  Bank b;
  b.c2.id = 11;
  ASSERT_TRUE(b.manager.ImportChunk(c.data(), c.size(), false));
  EXPECT_EQ(b.c1.texts[0], "one");
  EXPECT_EQ(b.c2.texts[0], "two");
}

TEST(HostChunk, HostileChunksNeverWriteOutsideTheSlots) {
  Bank a;
  a.Fill();
  const std::vector<uint8_t> good = a.manager.ExportChunk(false);
  // Cut where the trailing fields begin, a bank is one of the older form.
  const std::size_t older_form = good.size() - 12;
  // Tries every shorter length of a good bank. Just one of them may be accepted, the one that ends
  // where the trailer would begin.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    Bank b;
    ASSERT_EQ(b.manager.ImportChunk(good.data(), cut, false), cut == older_form) << cut;
  }
  // Counts and lengths past the end.
  for (int32_t n : {-1, 0x7FFFFFFF, 1 << 20}) {
    docwriter::ArchiveWriter w;
    // The chunk is only 16 bytes long, so none of these counts can be met and the import must
    // refuse it.
    w.Int32(0xD00CB).Int32(n).Int32(n).Int32(1);
    Bank b;
    EXPECT_FALSE(b.manager.ImportChunk(w.Data().data(), w.Size(), false));
  }
  {  // more than 128 programs and a value block of 300 values
    docwriter::ArchiveWriter w;
    // No controls, one patch parameter with handle 0, and 300 programs, far more than the 128
    // slots.
    w.Int32(0xD00CB).Int32(0).Int32(1).Int32(0).Int32(300);
    for (int k = 0; k < 300; ++k) w.String("x");
    w.Int32(300);
    for (int k = 0; k < 300; ++k) w.Float(7.0f);
    Bank b;
    ASSERT_TRUE(b.manager.ImportChunk(w.Data().data(), w.Size(), false));
    // Slot 127 is the last one. The names and values beyond it have to be read without being
    // stored.
    EXPECT_EQ(b.p->GetProgramValue(127), 7.0f);
  }
  {  // an unknown handle stops the patch part
    docwriter::ArchiveWriter w;
    // Handle 5 is unknown and comes before handle 0, which exists.
    w.Int32(0xD00CB).Int32(0).Int32(2).Int32(5).Int32(0).Int32(1).String("n");
    w.Int32(1).Float(1.0f).Int32(1).Float(9.0f);
    Bank b;
    EXPECT_TRUE(b.manager.ImportChunk(w.Data().data(), w.Size(), false));
    // The 9.0 meant for handle 0 is not loaded either, since reading stops at the unknown handle;
    // the import still returns true and shows one message.
    EXPECT_EQ(b.p->GetProgramValue(0), 0.5f);
    EXPECT_EQ(b.owner.messages.size(), 1u);
  }
  // A fixed seed gives the same damaged chunks on each run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> bytes = good;
    for (int flips = 0; flips < 4; ++flips)
      bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    // Shortens the damaged bank to a random length from 0 to one byte less than the whole.
    bytes.resize(rng() % bytes.size());
    Bank b;
    b.manager.ImportChunk(bytes.data(), bytes.size(), rng() % 2 == 0);
    // Either result of the import is fine here. What counts is that it returns without a crash and
    // that the current program is not negative.
    ASSERT_GE(b.manager.GetProgram(), 0);
  }
}

}  // namespace
