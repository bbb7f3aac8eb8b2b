// MIDI Monitor and Monitor.
#include "modules/control/analysis/ug_monitor.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/conversion.h"
#include "engine/queues/console_line_queue.h"

namespace {

// Turns MIDI messages and signal events into lines of text for a panel console. Both modules send
// every line through AddLine, which formats it on the stack, pushes it to the console if there is
// one and asks for a GUI refresh. MIDI arrives at OnMidiData and goes to the module's own
// PrintMidi. Monitor also copies audio in its process routine, which keeps the denormal count and
// last input that its state handler and timed calls share. Open must run first, because it sets
// the routine and starts the two timers, which then reschedule themselves.
constexpr const char* kChannelList = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
constexpr uint32_t kChannelPlugFlags = 3;
constexpr int kLineBuffer = 256;
// Controller names are cut to this many characters.
constexpr int kControllerNameChars = 20;

// The name of controller `number` (0-127), cut.
void ControllerName(int number, char (&out)[kControllerNameChars + 1]) {
  // The mask keeps the index within 0-127 for a data byte with its top bit set: 0x85 looks up
  // controller 5.
  const std::string& name = BuildMidiControllerNames()[static_cast<std::size_t>(number & 0x7F)];
  // At most 20 characters are copied, so the terminator still fits at out[20].
  const std::size_t n = std::min<std::size_t>(name.size(), kControllerNameChars);
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
}

// A note-on with velocity 0 is printed as a note-off.
int PrintedKind(uint32_t message) {
  const int status = static_cast<int>(message & 0xFF);
  const int kind = status & 0xF0;
  // The first data byte is not looked at: 0x00003C90 (note 60, velocity 0) gives 0x80, while
  // 0x00403C90 (velocity 64) stays 0x90.
  if (kind == 0x90 && ((message >> 16) & 0xFF) == 0) return 0x80;
  return kind;
}

}  // namespace

// ---- ug_console_writer

void ug_console_writer::AddLine(const char* format, ...) {
  char line[kLineBuffer];
  va_list args;
  va_start(args, format);
  // Output is bounded and terminated, so a line longer than 255 characters is cut rather than
  // overrunning the buffer.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (console_) console_->Push(line);
  RequestGuiUpdate();
}

// The time stamp is dropped; the virtual PrintMidi picks the wording of the concrete module.
void ug_console_writer::OnMidiData(int64_t, uint32_t message) { PrintMidi(message); }

// ---- MIDI Monitor

void ug_midi_monitor::DescribePlugs(InterfaceObjectArray& list) {
  // The entries stand in the order of PlugIndex; keep the two in step.
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug", nullptr);
  list.emplace_back(&channel_, 0, "Channel", DR_IN, DT_ENUM, "-1", kChannelList, kChannelPlugFlags,
                    "MIDI Channel", nullptr);
}

int ug_midi_monitor::Open() {
  ug_midi_device::Open();  // sleeps: works only in events
  // The returned table is not needed here; the call is made before ControllerName first asks for
  // it.
  BuildMidiControllerNames();
  AddLine("Sound ON");
  return 0;
}

void ug_midi_monitor::PrintMidi(uint32_t message) {
  const int status = static_cast<int>(message & 0xFF);
  const int d1 = static_cast<int>((message >> 8) & 0xFF);
  const int d2 = static_cast<int>((message >> 16) & 0xFF);
  const int kind = PrintedKind(message);
  char text[kLineBuffer];
  // Statuses 0x10 to 0x7F have no case of their own and end in the default, printed as hex bytes.
  switch (status < 0x10 ? 0x00 : kind) {
    case 0x00:
      std::snprintf(text, sizeof text, "Zeros bytes!");
      break;
    case 0x80:
      std::snprintf(text, sizeof text, "Note Off (%3d,%3d)", d1, d2);
      break;
    case 0x90:
      std::snprintf(text, sizeof text, "Note On  (%3d,%3d)", d1, d2);
      break;
    case 0xA0:
      std::snprintf(text, sizeof text, "Pattern (%d)", d1);
      break;
    case 0xB0:
      // Data bytes are taken with all eight bits, so 128 and up can occur; they are caught here
      // because ControllerName would wrap them to another controller's name.
      if (d1 >= 128) {
        std::snprintf(text, sizeof text, "Cntlr: ILEGAL CNTRLR");
      } else {
        char name[kControllerNameChars + 1];
        ControllerName(d1, name);
        std::snprintf(text, sizeof text, "Cntlr: %s (%d)", name, d2);
      }
      break;
    case 0xC0:
      // Programs are shown counting from 1, so data byte 0 prints as 1.
      std::snprintf(text, sizeof text, "Prg change (%3d)", d1 + 1);
      break;
    case 0xD0:
      std::snprintf(text, sizeof text, "Channel Pressure (%3d)", d1);
      break;
    case 0xE0:
      // Only the high data byte is shown, centred on zero: 64 prints 0, 0 prints -64 and 127
      // prints 63.
      std::snprintf(text, sizeof text, "Bender (%3d)", d2 - 64);
      break;
    case 0xF0:
      // The whole word is compared, not just the status, so a clock message matches only when its
      // upper bytes are zero. These cases return directly, since the low nibble of a system status
      // is no channel and must not get the prefix below.
      switch (message) {
        case 0xF8:
          AddLine("CLOCK");
          return;
        case 0xFA:
          AddLine("CLOCK - Start");
          return;
        case 0xFB:
          AddLine("CLOCK - Continue");
          return;
        case 0xFC:
          AddLine("CLOCK - Stop");
          return;
        default:
          AddLine("SYSTEM (%x)", message);
          return;
      }
    default:
      std::snprintf(text, sizeof text, "Byte = %02x %02x %02x", kind, d1, d2);
      break;
  }
  // The low nibble 0-15 is shown as channel 1-16: status 0x93 starts the line with "C 4".
  AddLine("C%2d %s", (status & 0x0F) + 1, text);
}

// ---- Monitor

ug_monitor::ug_monitor() { SetFlag(UGF_DISPLAY); }

// Entries follow PlugIndex, because OnPlugStateChange finds the signal plugs by those numbers.
// Inserting a plug in the middle means changing the enum as well.
void ug_monitor::DescribePlugs(InterfaceObjectArray& list) {
  list.emplace_back(&midi_in_, 0, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "MIDI Input Plug", nullptr);
  list.emplace_back(&channel_, 0, "Channel", DR_IN, DT_ENUM, "-1", kChannelList, kChannelPlugFlags,
                    "MIDI Channel", nullptr);
  list.emplace_back(nullptr, 0, "Signal in", DR_IN, DT_FSAMPLE, "0", "", IO_NO_VOICE,
                    "Signal to Monitor, passed direct through to Output", &in_);
  list.emplace_back(nullptr, 0, "Signal Out", DR_OUT, DT_FSAMPLE, "", "", 0, "", &out_);
  list.emplace_back(&print_time_, 0, "Print Time", DR_PARAMETER, DT_DOUBLE, "0", "", 0,
                    "Time in seconds between debug window printouts. (0 for none", nullptr);
  list.emplace_back(&print_state_changes_, 0, "Print Input Stat Changes", DR_PARAMETER, DT_BOOL,
                    "1", "", 0, "Print changes in input status to debug window", nullptr);
  list.emplace_back(&print_tick_, 0, "Print 'tick' processing", DR_PARAMETER, DT_BOOL, "0", "", 0,
                    "Prints debug info for every processed sample (passthru routine)", nullptr);
  // The position in this list is the DisplayMode value, so the default "2" is MODE_IN_VOLTAGE.
  list.emplace_back(&display_mode_, 0, "Disp Mode", DR_IN, DT_ENUM, "2",
                    "Func List, Func Changes, In Voltage, Denormal Count", 0, "", nullptr);
  list.emplace_back(&trace_window_, 0, "Use Trace Window", DR_PARAMETER, DT_BOOL, "0", "", 0,
                    "Prints debug information to the development tools' trace window", nullptr);
  list.emplace_back(&overload_test_, 0, "Engine Overload test", DR_PARAMETER, DT_BOOL, "0", "", 0,
                    "Overloads audio engine briefly when pressed", nullptr);
}

int ug_monitor::Open() {
  ug_midi_device::Open();
  BuildMidiControllerNames();
  SetProcessRoutine(&ug_monitor::PassThroughRoutine);
  // Seconds become whole samples, rounded towards zero: 0.5 s at 44100 Hz is 22050.
  print_interval_ = static_cast<int32_t>(std::trunc(print_time_ * SampleRate()));
  // A tenth of a second in samples, 4410 at 44100 Hz.
  refresh_interval_ = static_cast<int32_t>(SampleRate()) / 10;
  // With no positive interval the call is never started; PeriodicPrint would otherwise reschedule
  // itself for the same sample clock.
  if (print_interval_ > 0)
    ScheduleCall(SampleClock() + print_interval_, &ug_monitor::PeriodicPrint);
  ScheduleCall(SampleClock() + refresh_interval_, &ug_monitor::PanelRefresh);
  AddLine("Open");
  return 0;
}

void ug_monitor::FormatTimeStamp(int64_t clock, char* out, std::size_t size) const {
  const auto rate = static_cast<int64_t>(SampleRate());
  // At 44100 Hz, clock 55125 gives 1 second and 11025 samples left over, hence 250 ms. A rate of
  // zero prints zeros instead of dividing by it.
  const int64_t seconds = rate > 0 ? clock / rate : 0;
  const int64_t rest = rate > 0 ? clock % rate : 0;
  const int64_t ms = rate > 0 ? rest * 1000 / rate : 0;
  std::snprintf(out, size, "%3lld.%03lld sec (%05lld samps) ", static_cast<long long>(seconds),
                static_cast<long long>(ms), static_cast<long long>(rest));
}

void ug_monitor::PassThroughRoutine(int start, int count) {
  const float* in = in_ + start;
  float* out = out_ + start;
  for (int i = 0; i < count; ++i) {
    // The sample is read before the output is written, so the copy also holds if both pointers
    // name the same buffer.
    const float v = in[i];
    out[i] = v;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (v != 0.0f && (bits & 0x7FF00000u) == 0) ++denormals_;
    // Below ST_RUN the input is expected to hold still, so a change breaks the rule. After a
    // static report at 0.5, a step to 0.7 is accepted and moves the rule to ST_STOP; a further
    // step to 0.9 prints "7.00 V ->  9.00 V".
    if (rule_state_ < ST_RUN && v != last_input_) {
      if (rule_state_ == ST_STATIC) {
        rule_state_ = ST_STOP;  // one change after a static report is allowed
      } else {
        char stamp[64];
        FormatTimeStamp(SampleClock() + i, stamp, sizeof stamp);
        AddLine("%sInp Status ERR. Input %.2f V ->  %.2f V", stamp, last_input_ * 10.0, v * 10.0);
      }
    }
    // Updated for each sample, so a step is reported once and not again for the samples that hold
    // the new value.
    last_input_ = v;
  }
}

void ug_monitor::OnPlugStateChange(int64_t time, connector* c, state_type state) {
  ug_midi_device::OnPlugStateChange(time, c, state);
  if (c->input != GetPlug(PN_SIGNAL_IN)) return;
  // A stop is held as ST_STATIC, which grants it the same single change that PassThroughRoutine
  // allows. The true state is still what gets printed and sent on.
  rule_state_ = state == ST_STOP ? ST_STATIC : state;
  // Taking the current sample as reference keeps the jump that came with this state change from
  // being reported as an error.
  last_input_ = in_[BlockPosition()];
  if (print_state_changes_) {
    char stamp[64];
    FormatTimeStamp(SampleClock(), stamp, sizeof stamp);
    AddLine("%sInp Status %s.   %.3g V", stamp, GetStatString(state), last_input_ * 10.0);
    state_shown_ = state;
    RequestGuiUpdate();
  }
  // The output carries the same samples as the input, so its state is the input's state,
  // unaltered.
  GetPlug(PN_SIGNAL_OUT)->TransmitState(SampleClock(), state);
}

void ug_monitor::PeriodicPrint() {
  const float v = in_[BlockPosition()];
  if (display_mode_ == MODE_IN_VOLTAGE) {
    // Only a changed voltage is printed. The last value starts at 0, so an input that stays at
    // zero prints nothing.
    if (v != last_printed_) {
      AddLine("%f Volts", v * 10.0);
      last_printed_ = v;
    }
  } else if (display_mode_ == MODE_DENORMALS) {
    // The last count starts at -1, so the first call in this mode prints even a count of 0.
    if (denormals_ != last_denormals_printed_) {
      AddLine("%d Denormals", denormals_);
      last_denormals_printed_ = denormals_;
    }
  }
  // Each call books the next, whatever the mode, so a change of "Disp Mode" shows from the next
  // interval on.
  ScheduleCall(SampleClock() + print_interval_, &ug_monitor::PeriodicPrint);
}

void ug_monitor::PanelRefresh() {
  if (state_shown_ != last_state_shown_) {
    RequestGuiUpdate();
    last_state_shown_ = state_shown_;
    // A static report is shown for one refresh interval and then falls back to stop. The next call
    // sees the difference and refreshes once more; the one after that finds both equal and stays
    // quiet.
    if (state_shown_ == ST_STATIC) state_shown_ = ST_STOP;
  }
  ScheduleCall(SampleClock() + refresh_interval_, &ug_monitor::PanelRefresh);
}

void ug_monitor::PrintMidi(uint32_t message) {
  const int status = static_cast<int>(message & 0xFF);
  const int d1 = static_cast<int>((message >> 8) & 0xFF);
  const int d2 = static_cast<int>((message >> 16) & 0xFF);
  const int kind = PrintedKind(message);
  // Unlike the MIDI Monitor, lines carry no channel and system messages have no case: status 0xF8
  // reaches the default, which prints the kind, f0.
  switch (status < 0x10 ? 0x00 : kind) {
    case 0x00:
      AddLine("Zeros bytes!");
      break;
    case 0x80:
      AddLine("Note Off (%3d,%3d)", d1, d2);
      break;
    case 0x90:
      AddLine("Note On  (%3d,%3d)", d1, d2);
      break;
    case 0xA0:
      AddLine("Patern (%d)", d1);
      break;
    case 0xB0: {
      char name[kControllerNameChars + 1];
      ControllerName(d1, name);
      AddLine("Control (%s 0x%02x )", name, d2);
      break;
    }
    case 0xC0:
      AddLine("Prg change (%3d)", d1);
      break;
    case 0xD0:
      AddLine("Channel Pressure (%3d)", d1);
      break;
    case 0xE0:
      AddLine("Bender (%3d)", d1);
      break;
    default:
      AddLine("Byte = %02x %02x %02x", kind, d1, d2);
      break;
  }
}
