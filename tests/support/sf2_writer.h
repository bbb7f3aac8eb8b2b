// A small SoundFont 2 writer for tests: one or more presets over
// instruments over mono samples, with the generators each test needs. The
// bytes follow the bank layout the loader reads; fields a test does not set
// keep neutral values.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sf2test {

using Bytes = std::vector<uint8_t>;

struct Sample {
  std::string name = "smp";
  std::vector<int16_t> data;
  uint32_t loop_start = 0, loop_end = 0;  // relative to the sample's start
  uint32_t rate = 44100;
  uint8_t root = 60;
  int8_t correction = 0;
  uint16_t type = 1;  // mono
  uint16_t link = 0;
};
using Gens = std::vector<std::pair<uint16_t, uint16_t>>;  // number, amount
struct Instrument {
  std::string name = "inst";
  std::vector<Gens> zones;  // a zone that ends with gen 53 plays a sample
};
struct Preset {
  std::string name = "preset";
  uint16_t program = 0, bank = 0;
  std::vector<Gens> zones;  // gen 41 names the instrument
};
struct Bank {
  std::vector<Sample> samples;
  std::vector<Instrument> instruments;
  std::vector<Preset> presets;
};

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutText(Bytes& b, const std::string& text, size_t n) {
  for (size_t i = 0; i < n; ++i) b.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}
inline Bytes Chunk(const char* id, const Bytes& body) {
  Bytes b;
  PutText(b, id, 4);
  Put32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2) b.push_back(0);
  return b;
}
inline Bytes List(const char* id, const char* type, const Bytes& chunks) {
  Bytes body;
  PutText(body, type, 4);
  body.insert(body.end(), chunks.begin(), chunks.end());
  return Chunk(id, body);
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Samples are stored one after another, each followed by 46 zero samples.
inline Bytes Write(const Bank& bank) {
  Bytes smpl, shdr;
  uint32_t at = 0;
  for (const Sample& s : bank.samples) {
    for (int16_t v : s.data) Put16(smpl, static_cast<uint16_t>(v));
    for (int i = 0; i < 46; ++i) Put16(smpl, 0);
    PutText(shdr, s.name, 20);
    Put32(shdr, at);
    Put32(shdr, at + static_cast<uint32_t>(s.data.size()));
    Put32(shdr, at + s.loop_start);
    Put32(shdr, at + s.loop_end);
    Put32(shdr, s.rate);
    shdr.push_back(s.root);
    shdr.push_back(static_cast<uint8_t>(s.correction));
    Put16(shdr, s.link);
    Put16(shdr, s.type);
    at += static_cast<uint32_t>(s.data.size()) + 46;
  }
  PutText(shdr, "EOS", 46);

  auto zones = [](const auto& owners, Bytes& head, Bytes& bags, Bytes& gens, size_t head_bytes,
                  bool preset) {
    uint32_t bag = 0, gen = 0;
    for (const auto& o : owners) {
      PutText(head, o.name, 20);
      if constexpr (requires { o.program; }) {
        Put16(head, o.program);
        Put16(head, o.bank);
      }
      Put16(head, bag);
      if (preset) PutText(head, "", head_bytes - 26);
      for (const Gens& z : o.zones) {
        Put16(bags, gen);
        Put16(bags, 0);
        ++bag;
        for (const auto& [n, a] : z) {
          Put16(gens, n);
          Put16(gens, a);
          ++gen;
        }
      }
    }
    PutText(head, "EO", 20);
    if (preset) PutText(head, "", 4);
    Put16(head, bag);
    if (preset) PutText(head, "", head_bytes - 26);
    Put16(bags, gen);
    Put16(bags, 0);
    Put32(gens, 0);
  };
  Bytes phdr, pbag, pgen, inst, ibag, igen;
  zones(bank.presets, phdr, pbag, pgen, 38, true);
  zones(bank.instruments, inst, ibag, igen, 22, false);
  Bytes mod(10, 0);
  const Bytes pdta = Cat({Chunk("phdr", phdr), Chunk("pbag", pbag), Chunk("pmod", mod),
                          Chunk("pgen", pgen), Chunk("inst", inst), Chunk("ibag", ibag),
                          Chunk("imod", mod), Chunk("igen", igen), Chunk("shdr", shdr)});
  Bytes ifil;
  Put16(ifil, 2);
  Put16(ifil, 1);
  return List("RIFF", "sfbk",
              Cat({List("LIST", "INFO", Cat({Chunk("ifil", ifil), Chunk("INAM", Bytes{'t', 0})})),
                   List("LIST", "sdta", Chunk("smpl", smpl)), List("LIST", "pdta", pdta)}));
}

// A one-preset bank: preset `program` of bank 0 plays `sample` over the
// whole keyboard with the instrument zone's extra generators.
inline Bank OneSampleBank(Sample sample, Gens zone_gens = {}, uint16_t program = 0) {
  Bank b;
  b.samples.push_back(std::move(sample));
  zone_gens.push_back({53, 0});
  b.instruments.push_back({"inst", {zone_gens}});
  b.presets.push_back({"preset", program, 0, {{{41, 0}}}});
  return b;
}

}  // namespace sf2test
