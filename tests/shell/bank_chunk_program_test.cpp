// A project reopened from a bank chunk sounds as it did when it was saved:
// the bank brings back the program the instance was on, whether or not the
// host also selects that program afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "shell/mv_vst.h"
#include "support/inprocess_effect.h"

namespace {

constexpr int kBlock = 128;
constexpr int kBlocks = 200;

std::vector<uint8_t> DemoDocument() {
  std::ifstream in(std::string(MV_BINARY_DIR) + "/tools/make_demo/demo.doc", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A started effect's output for a chord held through the render.
std::vector<float> Render(MvVst* e) {
  std::vector<VstMidiEvent> notes(3);
  VstEvents* list = static_cast<VstEvents*>(operator new(sizeof(VstEvents) + 3 * sizeof(void*)));
  list->numEvents = 3;
  for (int i = 0; i < 3; ++i) {
    VstMidiEvent& n = notes[static_cast<size_t>(i)];
    n = {};
    n.type = kVstMidiType;
    n.byteSize = sizeof n;
    n.deltaFrames = 10 * i;
    n.midiData[0] = static_cast<char>(0x90);
    n.midiData[1] = static_cast<char>(57 + 4 * i);
    n.midiData[2] = 100;
    list->Slots()[i] = reinterpret_cast<VstEvent*>(&n);
  }
  e->dispatcher(effProcessEvents, 0, 0, list, 0.0f);
  std::vector<float> all, l(kBlock), r(kBlock);
  float* outs[2] = {l.data(), r.data()};
  for (int b = 0; b < kBlocks; ++b) {
    e->getAeffect()->processReplacing(e->getAeffect(), nullptr, outs, kBlock);
    all.insert(all.end(), l.begin(), l.end());
    all.insert(all.end(), r.begin(), r.end());
  }
  operator delete(list);
  return all;
}

std::vector<uint8_t> Bank(MvVst* e) {
  void* data = nullptr;
  const VstIntPtr size = e->dispatcher(effGetChunk, 0, 0, &data, 0.0f);
  const auto* bytes = static_cast<const uint8_t*>(data);
  return {bytes, bytes + size};
}

TEST(BankChunk, AFreshInstanceLoadsTheBankOnTheProgramItWasSavedOn) {
  const std::vector<uint8_t> doc = DemoDocument();
  ASSERT_FALSE(doc.empty());
  // Program 2, with the user's own values on it.
  mvtest::InProcessEffect saver(doc);
  MvVst* a = saver.effect();
  ASSERT_NE(a, nullptr);
  a->dispatcher(effSetProgram, 0, 2, nullptr, 0.0f);
  a->setParameter(0, 0.05f);
  a->setParameter(1, 0.2f);
  a->setParameter(4, 0.0f);
  const std::vector<uint8_t> bank = Bank(a);
  saver.Start(44100.0f, kBlock);
  const std::vector<float> expected = Render(a);
  float peak = 0.0f;
  for (float v : expected) peak = std::max(peak, std::fabs(v));
  ASSERT_GT(peak, 0.05f);

  for (const bool host_selects_too : {false, true}) {
    mvtest::InProcessEffect fresh(doc);
    MvVst* b = fresh.effect();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->dispatcher(effSetChunk, 0, static_cast<VstIntPtr>(bank.size()),
                            const_cast<uint8_t*>(bank.data()), 0.0f),
              1);
    EXPECT_EQ(b->dispatcher(effGetProgram, 0, 0, nullptr, 0.0f), 2);
    if (host_selects_too) b->dispatcher(effSetProgram, 0, 2, nullptr, 0.0f);
    for (int i : {0, 1, 4}) EXPECT_EQ(b->getParameter(i), a->getParameter(i)) << i;
    fresh.Start(44100.0f, kBlock);
    EXPECT_TRUE(Render(b) == expected) << "with effSetProgram: " << host_selects_too;
  }

  // A bank saved by an older version (no program field) loads as before:
  // on program 0.
  const std::vector<uint8_t> older(bank.begin(), bank.end() - 12);
  mvtest::InProcessEffect old_project(doc);
  MvVst* c = old_project.effect();
  ASSERT_EQ(c->dispatcher(effSetChunk, 0, static_cast<VstIntPtr>(older.size()),
                          const_cast<uint8_t*>(older.data()), 0.0f),
            1);
  EXPECT_EQ(c->dispatcher(effGetProgram, 0, 0, nullptr, 0.0f), 0);
  c->dispatcher(effSetProgram, 0, 2, nullptr, 0.0f);
  EXPECT_EQ(c->getParameter(0), a->getParameter(0));
}

// A bank whose program field names a program the host does not see (a
// damaged bank, or one of a document with more programs) loads as an older
// bank does: the instance stays on its program, and the host is never told
// of a program past its count.
TEST(BankChunk, AProgramFieldPastTheHostsProgramsIsDropped) {
  const std::vector<uint8_t> doc = DemoDocument();
  mvtest::InProcessEffect saver(doc);
  MvVst* a = saver.effect();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->getAeffect()->numPrograms, 4);
  a->dispatcher(effSetProgram, 0, 1, nullptr, 0.0f);
  a->setParameter(0, 0.05f);
  const std::vector<uint8_t> bank = Bank(a);
  int32_t stored = 0;
  std::memcpy(&stored, bank.data() + bank.size() - 4, 4);
  ASSERT_EQ(stored, 1);  // the field is the bank's last word

  for (const int32_t program : {4, 100, 127, 128, -1}) {
    std::vector<uint8_t> damaged = bank;
    std::memcpy(damaged.data() + damaged.size() - 4, &program, 4);
    mvtest::InProcessEffect fresh(doc);
    MvVst* b = fresh.effect();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(
        b->dispatcher(effSetChunk, 0, static_cast<VstIntPtr>(damaged.size()), damaged.data(), 0.0f),
        1)
        << program;
    EXPECT_EQ(b->dispatcher(effGetProgram, 0, 0, nullptr, 0.0f), 0) << program;
    // The bank's values are there: program 1 holds the user's value.
    b->dispatcher(effSetProgram, 0, 1, nullptr, 0.0f);
    EXPECT_EQ(b->getParameter(0), a->getParameter(0)) << program;
  }
}

}  // namespace
