// The scheduler: sub-block grid, slices, the active list in execution order.
#include "engine/audio_master.h"

#include <algorithm>
#include <cmath>

#include "engine/lookup_tables.h"
#include "engine/ug_base.h"
#include "engine/uplug.h"

MvAudioMaster::MvAudioMaster(EngineHost* host) : host_(host), events_(kInitialEvents) {
  time_info_.tempo = 120.0;
}

MvAudioMaster::~MvAudioMaster() {
  running_.store(false, std::memory_order_release);
  for (auto& [handle, target] : targets_) target->SetHandle(0);
  targets_.clear();
  ClearEvents();  // our own events go back to the pool before it goes
}

int MvAudioMaster::ChooseSubBlockSize(int n) {
  // A host that reports no block size would leave a size of 0 and the slice
  // loop would never advance.
  if (n <= 0) return kDefaultSubBlockSize;
  if (n < 96) return n;
  int s = n;
  const int q = n / 96;
  for (int d = q; d >= 1; --d) {
    if (n % d == 0) {
      s = n / d;  // the smallest whole-divisor size of at least 96
      break;
    }
  }
  const int lim = n / std::max(30, 192 - s);
  for (int d = q + 1; d < lim; ++d) {
    if (n % d == 0) {
      s = n / d;
      break;
    }
  }
  return s;
}

void MvAudioMaster::Open(ug_base* root) {
  sample_clock_ = 0;
  grid_point_ = 0;
  slice_end_ = 0;
  block_start_ = 0;
  pending_ = false;
  halted_ = false;
  drain_request_ = false;
  parked_request_ = false;
  active_head_ = nullptr;
  running_module_ = nullptr;
  walk_next_ = nullptr;
  silent_block_ = std::make_unique<USampBlock>(sub_block_size_);
  audio_master_ = this;
  if (root) {
    root->SetAudioMaster(this);
    root->Open();
  }
}

LookupTableRegistry& MvAudioMaster::LookupTables() {
  if (lookup_tables_) return *lookup_tables_;
  if (!own_lookup_tables_) own_lookup_tables_ = std::make_unique<LookupTableRegistry>();
  return *own_lookup_tables_;
}

void MvAudioMaster::Process(int n) {
  if (pending_.exchange(false, std::memory_order_acq_rel)) {
    if (drain_request_.exchange(false, std::memory_order_acq_rel) && host_) host_->DrainUiQueue();
    if (parked_request_.exchange(false, std::memory_order_acq_rel) && host_)
      host_->ApplyParkedParameters();
  }
  block_start_ = sample_clock_;
  int64_t next_grid = grid_point_ + sub_block_size_;
  while (n > 0) {
    int64_t len = next_grid - sample_clock_;
    if (len == 0) {
      grid_point_ = next_grid;
      next_grid += sub_block_size_;
      len = sub_block_size_;
    }
    len = std::min<int64_t>(len, n);
    slice_end_ = sample_clock_ + len;
    const int count = static_cast<int>(len);
    for (EventProcessor* m = active_head_; m; m = walk_next_) {
      running_module_ = m;
      walk_next_ = m->next_;
      m->DoProcess(count);
    }
    running_module_ = nullptr;
    walk_next_ = nullptr;
    sample_clock_ += len;
    n -= count;
  }
}

void MvAudioMaster::InsertActive(EventProcessor* m) {
  if (m->active_) return;
  EventProcessor* prev = nullptr;
  EventProcessor* p = active_head_;
  while (p && p->sort_order_ >= m->sort_order_) {
    prev = p;
    p = p->next_;
  }
  m->prev_ = prev;
  m->next_ = p;
  (prev ? prev->next_ : active_head_) = m;
  if (p) p->prev_ = m;
  m->active_ = true;

  if (running_module_ && m->sort_order_ > running_module_->sort_order_) {
    m->SetSampleClock(slice_end_);  // lies before the running module: starts next slice
  } else {
    m->SetSampleClock(sample_clock_);
    // Lies after the running module: make sure the walk reaches it this slice.
    if (running_module_ && p == walk_next_) walk_next_ = m;
  }
}

void MvAudioMaster::RemoveActive(EventProcessor* m) {
  if (!m->active_) return;
  if (m == walk_next_) walk_next_ = m->next_;
  (m->prev_ ? m->prev_->next_ : active_head_) = m->next_;
  if (m->next_) m->next_->prev_ = m->prev_;
  m->prev_ = m->next_ = nullptr;
  m->active_ = false;
}

void MvAudioMaster::WakeModule(EventProcessor* m) {
  if (m->asleep_) InsertActive(m);
}

int MvAudioMaster::ActiveCount() const {
  int n = 0;
  for (EventProcessor* m = active_head_; m; m = m->next_) ++n;
  return n;
}

void MvAudioMaster::RegisterTarget(dsp_msg_target* target, uint32_t handle) {
  if (handle == 0) return;
  targets_[handle] = target;
  target->SetHandle(handle);
}

void MvAudioMaster::UnregisterTarget(dsp_msg_target* target) {
  auto it = targets_.find(target->Handle());
  if (it != targets_.end() && it->second == target) targets_.erase(it);
}

dsp_msg_target* MvAudioMaster::FindTarget(uint32_t handle) const {
  auto it = targets_.find(handle);
  return it == targets_.end() ? nullptr : it->second;
}

void MvAudioMaster::SendNotify(ug_base* module, int code, int value) {
  if (!IsRunning())
    module->OnNotify(code, value);
  else
    module->PostEvent(sample_clock_, UET_UI_NOTIFY, code, value, nullptr, nullptr, true);
}

void MvAudioMaster::ShowMessage(const std::string& text) {
  if (host_) host_->ShowEngineMessage(text);
}

void MvAudioMaster::Halt() {
  halted_.store(true, std::memory_order_release);
  pending_.store(true, std::memory_order_release);
}

void MvAudioMaster::RequestDrain() {
  drain_request_.store(true, std::memory_order_release);
  pending_.store(true, std::memory_order_release);
}

void MvAudioMaster::RequestParkedParameters() {
  parked_request_.store(true, std::memory_order_release);
  pending_.store(true, std::memory_order_release);
}

const VstTimeInfo* MvAudioMaster::GetTimeInfo(int32_t filter) {
  if (!host_) return nullptr;
  const VstTimeInfo* ti = host_->GetHostTimeInfo(filter | 0xA00);
  if (!ti) return nullptr;
  time_info_ = *ti;
  const double offset = static_cast<double>(grid_point_ - block_start_);
  time_info_.samplePos += offset;
  if (filter & kVstPpqPosValid) {
    const double c = time_info_.tempo * 24.0 / (sample_rate_ * 60.0);  // MIDI clocks per sample
    const double f = time_info_.ppqPos * 24.0 + offset * c;
    time_info_.ppqPos = f / 24.0;
    if (filter & kVstBarsValid) time_info_.barStartPos = std::floor(time_info_.ppqPos);
    if (c != 0.0)
      time_info_.samplesToNextClock = static_cast<VstInt32>((std::floor(f) - f) / c);
    time_info_.flags |= kVstPpqPosValid;
  }
  return &time_info_;
}
