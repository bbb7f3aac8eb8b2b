// ug_adder ("Float Adder"): sums any number of audio signals. Its single input
// "In" is an input array: each wire is a separate entry with its own state.
// Static entries are added as one constant; streaming entries are summed
// sample by sample; with no streaming entry the output goes static and the
// module sleeps. The engine inserts one wherever a second audio source meets a
// single input. Audio thread, except building.
#pragma once

#include <vector>

#include "engine/ug_base.h"

struct adder_input_info {
  const USampBlock* source = nullptr;  // the source plug's block; also the entry's id
  float static_value = 0.0f;
};

class InputArray_Float : public BaseInputArray {
 public:
  const void* GetInputId(int index) const override;
  void RemoveInput(const connector* c) override;
  void AddInput(UPlug* source) override;

  int Count() const { return static_cast<int>(entries_.size()); }
  adder_input_info& At(int i) { return entries_.at(i); }

 private:
  std::vector<adder_input_info> entries_;
};

class ug_adder : public ug_base {
 public:
  static constexpr const char* kTypeName = "Float Adder";

  ug_adder();
  ~ug_adder() override;

  ug_base* Create() override { return new ug_adder(); }
  void DescribePlugs(InterfaceObjectArray& list) override;
  void SetupPlugs() override;
  void OnPlugStateChange(int64_t time, connector* c, state_type state) override;

  void StaticSumRoutine(int start, int count);
  void OffsetAndAddRoutine(int start, int count);
  void CopyAndAddRoutine(int start, int count);

  float StaticSum() const { return static_sum_; }
  const InputArray_Float& Inputs() const { return inputs_; }

 protected:
  void Rebuild(int64_t time);

  float static_sum_ = 0.0f;
  std::vector<const float*> streaming_;  // reverse entry order
  InputArray_Float inputs_;
  float* out_buffer_ = nullptr;
};
