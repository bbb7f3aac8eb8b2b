// Shared lookup tables: stored values, interpolated reads that stay inside
// the table for any input, the per-instance registry and the sinc kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/lookup_tables.h"

namespace {

// Entry k holds k: a 514-entry table read over 0..1.
ULookup RampTable(int32_t size = 514) {
  ULookup t;
  t.SetSize(size);
  // Because entry k holds k, an interpolated read returns its own table position, so the expected
  // values below are simply x * 512, clamped.
  for (int32_t k = 0; k < size; ++k) t.SetValue(k, static_cast<float>(k));
  return t;
}

}  // namespace

// The flush goes by magnitude: -1e-25 reads back as zero while -0.5 survives, which a plain "less
// than 1e-20" comparison would not give.
TEST(LookupTable, SetValueFlushesOnlyValuesBelow1e20) {
  ULookup t;
  t.SetSize(4);
  t.SetValue(0, 1e-25f);
  t.SetValue(1, 1e-19f);
  t.SetValue(2, -1e-25f);
  t.SetValue(3, -0.5f);
  EXPECT_EQ(t.GetValue(0), 0.0f);
  EXPECT_EQ(t.GetValue(1), 1e-19f);
  EXPECT_EQ(t.GetValue(2), 0.0f);
  EXPECT_EQ(t.GetValue(3), -0.5f);
}

TEST(LookupTable, InterpolatedReadHitsGridPointsAndInterpolatesBetween) {
  const ULookup t = RampTable();
  EXPECT_EQ(t.GetInterpolated(0.0f), 0.0f);
  EXPECT_EQ(t.GetInterpolated(0.5f), 256.0f);
  EXPECT_EQ(t.GetInterpolated(1.0f), 512.0f);
  EXPECT_EQ(t.GetInterpolated(3.0f / 512.0f), 3.0f);
  EXPECT_FLOAT_EQ(t.GetInterpolated(10.25f / 512.0f), 10.25f);

  // The scale stays 512 per unit of x whatever the table size. Position 0.5 lies halfway from 0 to
  // 4 and gives 2; position 1.75 gives 4 + 0.75 * (1 - 4) = 1.75.
  ULookup square;
  square.SetSize(3);
  square.SetValue(0, 0.0f);
  square.SetValue(1, 4.0f);
  square.SetValue(2, 1.0f);
  EXPECT_FLOAT_EQ(square.GetInterpolated(0.5f / 512.0f), 2.0f);
  EXPECT_FLOAT_EQ(square.GetInterpolated(1.75f / 512.0f), 1.75f);
}

// Anything below the table, and NaN of either sign, reads the first entry; anything above reads
// the last. The limit has to be applied before the position becomes an integer: 1e30 * 512 does
// not fit an int32_t, and converting it would be undefined behaviour.
TEST(LookupTable, InterpolatedReadClampsEveryInputToTheTable) {
  const ULookup t = RampTable();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float x;
    float expected;
  } cases[] = {
      {-1.0f, 0.0f},
      {-inf, 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f},
      {-std::numeric_limits<float>::quiet_NaN(), 0.0f},
      {513.0f / 512.0f, 513.0f},  // the last entry exactly
      {1.5f, 513.0f},
      {1e30f, 513.0f},
      {inf, 513.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(t.GetInterpolated(c.x), c.expected) << "x = " << c.x;
}

TEST(LookupTable, TinyAndEmptyTablesAreSafeToRead) {
  ULookup empty;
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_EQ(empty.GetInterpolated(0.5f), 0.0f);
  EXPECT_EQ(empty.GetValue(3), 0.0f);

  ULookup one;
  one.SetSize(1);
  one.SetValue(0, 7.0f);
  // With one entry there is no right-hand neighbour to interpolate towards: 0.001 lands at
  // position 0.512 and must still read 7.
  for (float x : {-1.0f, 0.0f, 0.001f, 1.0f, std::numeric_limits<float>::infinity()})
    EXPECT_EQ(one.GetInterpolated(x), 7.0f);

  // After shrinking, reads must follow the new size; the former contents would have given 512
  // here.
  ULookup shrunk = RampTable();
  shrunk.SetSize(0);
  EXPECT_EQ(shrunk.GetInterpolated(1.0f), 0.0f);
}

TEST(LookupTable, IndexOutsideTheTableNeitherWritesNorReadsOutside) {
  ULookup t = RampTable(4);
  // Writes outside the table are dropped, not clamped. A clamped write would leave 99 in entry 0
  // or entry 3, and the two clamped reads below would return it.
  t.SetValue(-1, 99.0f);
  t.SetValue(4, 99.0f);
  EXPECT_EQ(t.GetValue(-5), 0.0f);
  EXPECT_EQ(t.GetValue(4), 3.0f);

  ULookup_Integer n;
  n.SetSize(3);
  for (int32_t i = 0; i < 3; ++i) n.SetValue(i, 10 * i);
  n.SetValue(3, 99);
  EXPECT_EQ(n.GetValue(2), 20);
  EXPECT_EQ(n.GetValue(7), 20);
  EXPECT_EQ(n.GetValue(-1), 0);
}

TEST(LookupTableRegistry, SharesTablesByNameAndKind) {
  LookupTableRegistry registry;
  // The registry only hands out the entry; sizing, filling and setting the flag are left to the
  // caller.
  ULookup* a = registry.FindOrCreate("pan law", 514);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->initialised);
  a->SetSize(514);
  a->initialised = true;

  // A second request with the same size leaves the flag set, so a later user can tell that the
  // table is already filled.
  EXPECT_EQ(registry.FindOrCreate("pan law", 514), a);
  EXPECT_TRUE(a->initialised);

  // Same name as an integer table is another table, never a reinterpreted one.
  ULookup_Integer* n = registry.FindOrCreateInteger("pan law", 514);
  EXPECT_NE(static_cast<LookupTable*>(n), static_cast<LookupTable*>(a));
  EXPECT_EQ(registry.GetCount(), 2u);
}

TEST(LookupTableRegistry, NewSizeKeepsTheEntryAndAsksForARefill) {
  LookupTableRegistry registry;
  ULookup* a = registry.FindOrCreate("curve", 100);
  a->SetSize(100);
  a->initialised = true;

  // The address must not change, since earlier users still hold it. Only the flag is cleared; the
  // caller has to call SetSize itself.
  ULookup* b = registry.FindOrCreate("curve", 200);
  EXPECT_EQ(b, a);
  EXPECT_FALSE(b->initialised);
  EXPECT_EQ(registry.GetCount(), 1u);
  // Until the caller refills it, reads stay within the old entries.
  EXPECT_EQ(b->GetSize(), 100);
}

TEST(SincInterpolationKernel, EveryPhaseHasUnityGain) {
  LookupTableRegistry registry;
  const ULookup* k = InitInterpolationTable(registry);
  ASSERT_EQ(k->GetSize(), 320);
  EXPECT_TRUE(k->initialised);
  // Each phase is a row of eight taps starting at 8 * j, so phases 0 to 32 cover the first 264 of
  // the 320 entries. Taps that sum to 1 let a constant signal through unchanged.
  for (int j = 0; j <= 32; ++j) {
    double sum = 0.0;
    for (int i = 0; i < 8; ++i) sum += k->GetValue(8 * j + i);
    EXPECT_NEAR(sum, 1.0, 1e-6) << "phase " << j;
  }
}

TEST(SincInterpolationKernel, PhaseZeroIsAUnitImpulseAtTapThree) {
  LookupTableRegistry registry;
  const ULookup* k = InitInterpolationTable(registry);
  // At phase 0 the sinc is zero at every tap but the centre one.
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(k->GetValue(i), i == 3 ? 1.0 : 0.0, 1e-6) << "tap " << i;

  // Half-way phase (16): symmetric around the centre, taps 3 and 4 largest.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(k->GetValue(128 + i), k->GetValue(128 + 7 - i), 1e-6);
  // Row 16 starts at 8 * 16 = 128. Together with the symmetry above, this also puts tap 4 above
  // tap 5.
  EXPECT_GT(k->GetValue(128 + 3), k->GetValue(128 + 2));

  // Phase 32 is phase 0 one tap later.
  EXPECT_EQ(k->GetValue(256), 0.0f);
  EXPECT_NEAR(k->GetValue(256 + 4), 1.0, 1e-6);
}

TEST(SincInterpolationKernel, IsFilledOnceAndRefilledWhenReset) {
  LookupTableRegistry registry;
  ULookup* k = InitInterpolationTable(registry);
  const float centre = k->GetValue(3);
  // The marker value shows whether the next call refills: a refill would overwrite it.
  k->SetValue(3, 42.0f);
  EXPECT_EQ(InitInterpolationTable(registry), k);
  EXPECT_EQ(k->GetValue(3), 42.0f);  // initialised: left alone

  // Clearing the flag is enough to force a refill into the same object, so k stays usable and the
  // centre tap returns exactly.
  k->initialised = false;
  InitInterpolationTable(registry);
  EXPECT_EQ(k->GetValue(3), centre);
}
