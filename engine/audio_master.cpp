// The scheduler: sub-block grid, slices, the active list in execution order.
#include "engine/audio_master.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/conversion.h"
#include "engine/evaluator.h"
#include "engine/lookup_tables.h"
#include "engine/queues/command_queue.h"
#include "engine/queues/msg_queue.h"
#include "engine/ug_base.h"
#include "engine/uplug.h"
#include "platform/io/paths.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace {
// The master whose engine the current thread holds (Process or a GUI claim).
thread_local const MvAudioMaster* tl_engine_holder = nullptr;

uint32_t SystemMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

MvAudioMaster::MvAudioMaster(EngineHost* host)
    : host_(host), events_(kInitialEvents), ui_queue_(std::make_unique<ui_to_dsp_que>(this)) {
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
  ++list_epoch_;
  insert_hint_ = nullptr;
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

ExpressionVariables& MvAudioMaster::Variables() {
  if (expression_variables_) return *expression_variables_;
  if (!own_expression_variables_)
    own_expression_variables_ = std::make_unique<ExpressionVariables>();
  return *own_expression_variables_;
}

bool MvAudioMaster::Process(int n) {
  // Announce first, then look: of two sides doing this at once, at least one
  // sees the other. The audio thread never waits; it gives up the block.
  in_process_.store(true);
  if (gui_claim_.load()) {
    in_process_.store(false, std::memory_order_release);
    return false;
  }
  tl_engine_holder = this;
  // A plain load first: the locked exchange only when there is work.
  if (pending_.load(std::memory_order_relaxed) &&
      pending_.exchange(false, std::memory_order_acq_rel)) {
    if (drain_request_.exchange(false, std::memory_order_acq_rel)) DrainUiQueue();
    if (parked_request_.exchange(false, std::memory_order_acq_rel)) ApplyHostValues();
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
      // The next module's fields arrive while this one runs (a prefetch of
      // null is harmless).
      __builtin_prefetch(walk_next_);
      if (m->grouped_ && group_runs_) {
        // The group m ran last holds while nothing that decides membership
        // has changed (every active object runs once a slice, so the
        // members' clocks still equal m's) and no event falls due.
        const int64_t end = m->sample_clock_ + count;
        if (m->kept_epoch_ == list_epoch_ && m->kept_due_ >= end && m->next_event_time_ >= end) {
          if (m->kept_count_ > 1) {
            RunGathered(m->kept_, m->kept_count_, count, m->kept_after_);
            continue;
          }
        } else if (RunGroup(m, count)) {
          continue;
        }
      }
      if (m->direct_run_ && m->next_event_time_ >= m->sample_clock_ + count) {
        static_cast<ug_base*>(m)->RunRoutine(static_cast<int>(m->sample_clock_ - grid_point_),
                                             count);
        continue;
      }
      m->DoProcess(count);
    }
    running_module_ = nullptr;
    walk_next_ = nullptr;
    sample_clock_ += len;
    n -= count;
  }
  tl_engine_holder = nullptr;
  in_process_.store(false, std::memory_order_release);
  return true;
}

namespace {
// The bits of a routine pointer: equal bits, the same routine.
struct RoutineBits {
  uint64_t word[2];
};
static_assert(sizeof(RoutineBits) == sizeof(ug_base::process_func));
}  // namespace

bool MvAudioMaster::Joins(const EventProcessor* p, const EventProcessor* m, int64_t end) {
  const auto a = std::bit_cast<RoutineBits>(p->run_), b = std::bit_cast<RoutineBits>(m->run_);
  return p->grouped_ && p->group_key_ == m->group_key_ && a.word[0] == b.word[0] &&
         a.word[1] == b.word[1] && p->sort_order_ == m->sort_order_ &&
         p->sample_clock_ == m->sample_clock_ && p->next_event_time_ >= end;
}

bool MvAudioMaster::RunGroup(EventProcessor* m, int count) {
  const int64_t clock = m->sample_clock_;
  const int64_t end = clock + count;
  if (m->next_event_time_ < end) return false;
  // What a member shares with m, held in registers: only objects with a
  // group form carry a key.
  const void* const key = m->group_key_;
  const RoutineBits run = std::bit_cast<RoutineBits>(m->run_);
  const int32_t order = m->sort_order_;
  auto fits = [&](const EventProcessor* p) {
    const RoutineBits r = std::bit_cast<RoutineBits>(p->run_);
    return p->group_key_ == key && r.word[0] == run.word[0] && r.word[1] == run.word[1] &&
           p->sort_order_ == order && p->sample_clock_ == clock && p->next_event_time_ >= end;
  };
  EventProcessor** group = m->kept_;
  group[0] = m;
  int n = 1;
  // Members that already follow m (the steady state: a group stays linked
  // together from one slice to the next).
  EventProcessor* p = m->next_;
  while (n < kMaxGroupRun && p && fits(p)) {
    group[n++] = p;
    p = p->next_;
  }
  if (n < kMaxGroupRun && p && p->sort_order_ == order) n = GatherFurther(group, n, p, end);
  int64_t due = EventProcessor::kNoEvent;
  for (int i = 1; i < n; ++i) due = std::min(due, group[i]->next_event_time_);
  m->kept_count_ = n;
  m->kept_due_ = due;
  m->kept_after_ = group[n - 1]->next_;
  m->kept_epoch_ = list_epoch_;
  if (n < 2) return false;
  RunGathered(group, n, count, m->kept_after_);
  return true;
}

void MvAudioMaster::RunGathered(EventProcessor* const* group, int n, int count,
                                EventProcessor* after) {
  EventProcessor* m = group[0];
  const int64_t clock = m->sample_clock_;
  const int64_t end = clock + count;
#ifndef NDEBUG
  assert(group[n - 1]->next_ == after);
  for (int i = 1; i < n; ++i) {
    assert(group[i - 1]->next_ == group[i]);
    assert(Joins(group[i], m, end) && group[i]->group_function_ == m->group_function_);
  }
#endif
  // The walk's next object, with what it reads if it leads a kept group,
  // arrives while the group runs.
  walk_next_ = after;
  if (after) {
    __builtin_prefetch(after);
    __builtin_prefetch(&after->kept_epoch_);
    __builtin_prefetch(after->kept_);
    __builtin_prefetch(after->kept_ + 8);
  }
  m->group_function_(group, n, static_cast<int>(clock - grid_point_), count);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    group[i]->sample_clock_ = end;
    group[i + 1]->sample_clock_ = end;
    group[i + 2]->sample_clock_ = end;
    group[i + 3]->sample_clock_ = end;
  }
  for (; i < n; ++i) group[i]->sample_clock_ = end;
  grouped_runs_ += n;
}

int MvAudioMaster::GatherFurther(EventProcessor** group, int n, EventProcessor* p, int64_t end) {
  // Members further down the run of the sort order are moved up behind the
  // last one. Modules of one sort order do not feed each other, unless an
  // order was lowered: such a module keeps its place before the members
  // after it.
  const EventProcessor* m = group[0];
  EventProcessor* last = group[n - 1];
  while (p && n < kMaxGroupRun && p->sort_order_ == m->sort_order_) {
    EventProcessor* next = p->next_;
    if (Joins(p, m, end) && p->group_function_ == m->group_function_) {
      if (last->next_ != p) {
        ++list_epoch_;
        p->prev_->next_ = p->next_;
        if (p->next_) p->next_->prev_ = p->prev_;
        p->prev_ = last;
        p->next_ = last->next_;
        last->next_->prev_ = p;
        last->next_ = p;
      }
      group[n++] = p;
      last = p;
    } else if (p->order_lowered_) {
      break;
    }
    p = next;
  }
  return n;
}

void MvAudioMaster::InsertActive(EventProcessor* m) {
  if (m->active_) return;
  ++list_epoch_;
  // m goes after the last module whose sort order is at least its own. The
  // search starts at the previous insertion: a voice's modules are inserted
  // in order, so the place is near (opening or resuming many voices would
  // otherwise walk the whole list for every module).
  EventProcessor* prev = insert_hint_ ? insert_hint_ : active_head_;
  if (prev && prev->sort_order_ >= m->sort_order_) {
    while (prev->next_ && prev->next_->sort_order_ >= m->sort_order_) prev = prev->next_;
  } else {
    while (prev && prev->sort_order_ < m->sort_order_) prev = prev->prev_;
  }
  EventProcessor* p = prev ? prev->next_ : active_head_;
  insert_hint_ = m;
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
  ++list_epoch_;
  if (m == insert_hint_) insert_hint_ = m->prev_ ? m->prev_ : m->next_;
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

// ---- GUI messages

bool MvAudioMaster::OwnsEngine() const { return tl_engine_holder == this; }

bool MvAudioMaster::ClaimForGui() {
  gui_claim_.store(true);
  if (in_process_.load()) {
    gui_claim_.store(false, std::memory_order_release);
    return false;
  }
  tl_engine_holder = this;
  return true;
}

void MvAudioMaster::ReleaseGuiClaim() {
  tl_engine_holder = nullptr;
  gui_claim_.store(false, std::memory_order_release);
}

lock_free_fifo* MvAudioMaster::GuiQueue() const { return host_ ? host_->DspToGuiQueue() : nullptr; }

bool MvAudioMaster::DispatchMessage() {
  ui_to_dsp_que& q = *ui_queue_;
  if (!q.BeginRead()) return false;
  my_msg_que_input_stream s(&q);
  const uint32_t handle = s.ReadUInt32();
  const uint32_t id = s.ReadUInt32();
  // A message for a handle that is not (or no longer) registered is skipped
  // whole: the frame's length keeps the reader in step.
  if (!s.Failed())
    if (dsp_msg_target* t = FindTarget(handle)) t->OnMessage(id, &s);
  q.EndRead();
  return true;
}

void MvAudioMaster::DrainUiQueue() {
  if (draining_) return;  // a handler's own message: the loop below takes it
  draining_ = true;
  while (DispatchMessage()) {
  }
  draining_ = false;
}

void MvAudioMaster::ServiceUiQueue() {
  if (IsRunning() && IsDeferredMode()) {
    RequestDrain();
    return;
  }
  if (OwnsEngine()) {
    DrainUiQueue();
    return;
  }
  if (ClaimForGui()) {
    DrainUiQueue();
    ReleaseGuiClaim();
  } else {
    RequestDrain();  // the audio thread is in Process: it takes them next block
  }
}

bool MvAudioMaster::WriteUiMessage(const void* bytes, std::size_t count) {
  my_msg_que_output_stream s(ui_queue_.get());
  s.Write(bytes, count);
  return s.Send();
}

bool MvAudioMaster::OnUiQueueOverflow() {
  SetDeferredMode(false);
  if (OwnsEngine()) return DispatchMessage();
  for (int i = 0; i <= ui_to_dsp_que::kWaitTries; ++i) {
    if (ClaimForGui()) {
      const bool done = DispatchMessage();
      ReleaseGuiClaim();
      return done;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void MvAudioMaster::DeliverNotify(ug_base* module, int code, int value) {
  if (!IsRunning())
    module->OnNotify(code, value);
  else
    module->PostEvent(sample_clock_, UET_UI_NOTIFY, code, value, nullptr, nullptr, true);
}

void MvAudioMaster::SendNotify(ug_base* module, int code, int value) {
  if (OwnsEngine()) {
    DeliverNotify(module, code, value);
    return;
  }
  const uint32_t handle = module->Handle();
  if (handle == 0) {
    if (ClaimForGui()) {
      DeliverNotify(module, code, value);
      ReleaseGuiClaim();
    } else {
      dropped_notifies_.fetch_add(1, std::memory_order_relaxed);
    }
    return;
  }
  my_msg_que_output_stream s(ui_queue_.get(), handle, kMsgNotify);
  s << SystemMilliseconds();
  s << int32_t{0};       // sender word, not read
  s.WriteInt64(handle);  // the module reference travels as its handle
  s << static_cast<int32_t>(code) << static_cast<int32_t>(value);
  if (!s.Send()) dropped_notifies_.fetch_add(1, std::memory_order_relaxed);
}

void MvAudioMaster::OnNotifyMessage(ug_base* module, ui_msg_stream* stream) {
  stream->ReadUInt32();  // clock
  stream->ReadUInt32();  // sender
  const int64_t ref = stream->ReadInt64();
  const int32_t code = stream->ReadInt32();
  const int32_t value = stream->ReadInt32();
  if (stream->Failed() || ref != static_cast<int64_t>(module->Handle())) return;
  DeliverNotify(module, code, value);
}

void MvAudioMaster::ShowMessage(const std::string& text) {
  if (host_) host_->ShowEngineMessage(text);
}

void MvAudioMaster::Halt() {
  halted_.store(true, std::memory_order_release);
  pending_.store(true, std::memory_order_release);
}

std::string EngineHost::ResolveDataPath(const std::string& name, const std::string& extension) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (GetFileExtension(path).empty()) path += "." + extension;
  return path;
}

void EngineHost::StartCommand(const std::string& line, const std::string& folder) {
  StartCommandLine(line, folder);
}

std::unique_ptr<CFile> EngineHost::OpenHostDataFile(const std::string& name,
                                                    const std::string& extension, UINT open_flags) {
  auto file = std::make_unique<CFile>();
  if (!file->Open(ResolveDataPath(name, extension).c_str(), open_flags)) return nullptr;
  return file;
}

namespace {
// Path rules without an application: names stay as the document gives them.
class PlainFileRules : public EngineHost {
 public:
  void ShowEngineMessage(const std::string&) override {}
};

EngineHost& HostOrDefault(EngineHost* host) {
  static PlainFileRules plain;
  return host ? *host : plain;
}
}  // namespace

std::string MvAudioMaster::WritePath(const std::string& name, const std::string& extension) {
  const std::string base = WritableFileName(name);
  if (base.empty()) return {};
  return HostOrDefault(host_).ResolveDataPath(base, extension);
}

bool MvAudioMaster::OpenFile(CFile& file, const std::string& name, const std::string& extension,
                             UINT mode, std::string* error) {
  const bool writing = (mode & (CFile::modeWrite | CFile::modeReadWrite | CFile::modeCreate)) != 0;
  const std::string path =
      writing ? WritePath(name, extension) : HostOrDefault(host_).ResolveDataPath(name, extension);
  if (path.empty()) {
    if (error) *error = "'" + name + "' is not a file name in the default folder";
    return false;
  }
  CFileException failure;
  if (file.Open(path.c_str(), mode, &failure)) return true;
  if (error) *error = path;
  return false;
}

std::unique_ptr<CFile> MvAudioMaster::OpenDataFile(const std::string& name,
                                                   const std::string& extension, UINT open_flags) {
  return HostOrDefault(host_).OpenHostDataFile(name, extension, open_flags);
}

void MvAudioMaster::RequestDrain() {
  drain_request_.store(true, std::memory_order_release);
  pending_.store(true, std::memory_order_release);
}

void MvAudioMaster::RequestParkedParameters() {
  parked_request_.store(true, std::memory_order_release);
  pending_.store(true, std::memory_order_release);
}

void MvAudioMaster::ApplyHostValues() {
  for (const HostRoute& route : host_routes_) {
    if (!route.pending->exchange(false, std::memory_order_acq_rel)) continue;
    const float x = route.value->load(std::memory_order_relaxed);
    if (route.twin != nullptr) route.twin->SetHostValue(x);
  }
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
    if (c != 0.0) time_info_.samplesToNextClock = static_cast<VstInt32>((std::floor(f) - f) / c);
    time_info_.flags |= kVstPpqPosValid;
  }
  return &time_info_;
}
