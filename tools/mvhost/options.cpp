// Command-line parsing for mvhost; see options.h.
#include "tools/mvhost/options.h"

#include "tools/mvhost/errors.h"
#include "tools/mvhost/note_list.h"

namespace mvhost {
namespace {

// Turns the argument list into one Options record in a single pass from left to right. Each value
// is parsed strictly and checked against a fixed range before it is narrowed and stored, and a
// problem ends the parse with a UsageError. Nothing is opened or loaded here, so whether a file,
// program or parameter exists is left to later steps. For most options a repeat replaces the
// earlier value; parameter settings add up, and a second block option is refused.
constexpr int kMaxBlockSize = 1 << 16;

// The range is tested on the long long, before the cast to int could change the value. Zero must
// not pass, because a block of no frames would not move the render forward.
int parseBlockSize(std::string_view text) {
  long long n = parseInteger(text, "block size");
  if (n < 1 || n > kMaxBlockSize) {
    throw UsageError("block size " + std::string(text) + " outside 1.." +
                     std::to_string(kMaxBlockSize));
  }
  return static_cast<int>(n);
}

}  // namespace

// Nothing ties this text to parseOptions: an option added or renamed there has to be changed here
// and in helpText by hand.
const char* usageLine() {
  return "usage: mvhost PLUGIN.so [--rate N] [--block N | --blocks A,B,...] [--seconds S | "
         "--frames N]\n"
         "              [--tempo BPM] [--midi FILE.mid] [--notes KEY:START:LENGTH[:VEL],...] [--in "
         "FILE.wav]\n"
         "              [--out FILE.wav] [--format f32|s16] [--list-params] [--list-programs]\n"
         "              [--set-param INDEX=VALUE]... [--program N] [--save-chunk FILE] "
         "[--load-chunk FILE]\n"
         "              [--preset] [--print-midi] [--print-automation] [--stats] [--info] "
         "[--help]\n"
         "              [--snapshot FILE.png] [--editor]\n"
         "              [--editor-test [--drag X,Y] [--drop-down X,Y,N] [--program-menu X,Y,N]]\n";
}

// The defaults quoted here (block 512, tempo 120, format f32) are set by the member initialisers
// of Options, so a change has to be made in both places.
const char* helpText() {
  return "Loads a VST 2 plug-in, feeds it MIDI and audio and renders its output.\n"
         "  --rate N            sample rate (default: the --in file's, else 44100)\n"
         "  --block N           host block size (default 512)\n"
         "  --blocks A,B,...    a cycle of block sizes\n"
         "  --seconds S         length to render (default: the --in file, else the last\n"
         "  --frames N            MIDI event plus one second, else one second)\n"
         "  --tempo BPM         tempo reported to the plug-in (default 120)\n"
         "  --midi FILE.mid     Standard MIDI File (format 0 or 1) to play\n"
         "  --notes LIST        notes KEY:START_S:LENGTH_S[:VELOCITY], comma separated, channel 1\n"
         "  --in FILE.wav       audio input (a mono file feeds every input)\n"
         "  --out FILE.wav      write the output; --format f32 (default) or s16\n"
         "  --list-params       index, name, display and label of every parameter\n"
         "  --list-programs     index and name of every program\n"
         "  --set-param I=V     set parameter I to V (0..1) before rendering\n"
         "  --program N         select program N before rendering\n"
         "  --load-chunk FILE   give the plug-in a saved bank chunk (program chunk with --preset)\n"
         "  --save-chunk FILE   save the plug-in's bank chunk (program chunk with --preset)\n"
         "  --print-midi        MIDI sent by the plug-in: sample time and bytes in hex\n"
         "  --print-automation  parameter changes the plug-in reported; with --editor, every\n"
         "                        report (changes, begin and end of edits) as it comes\n"
         "  --stats             frames, seconds, channels and peak level of the output\n"
         "  --info              name, vendor, product, ids, counts and flags\n"
         "  --snapshot FILE.png render a Moduvane plug-in's panel off-screen to a PNG file\n"
         "  --editor            open the plug-in's editor in a window until it is closed\n"
         "  --editor-test       open the editor as a child of a host window, compare it with\n"
         "                        the off-screen snapshot, click it, and close and reopen it\n"
         "                        ten times (needs an X server, e.g. under xvfb-run)\n"
         "  --drag X,Y          in the editor test, drag 40 pixels up from X,Y instead of\n"
         "                        clicking the centre; a parameter must change, within one\n"
         "                        begin and one end of edit\n"
         "  --drop-down X,Y,N   in the editor test, open the drop-down list at X,Y and\n"
         "                        choose its entry N (0 the first); a parameter must change\n"
         "                        within one begin and one end of edit, and the window must\n"
         "                        equal the snapshot afterwards\n"
         "  --program-menu X,Y,N  in the editor test, open the program menu at X,Y and\n"
         "                        choose program N; the window must equal the snapshot\n"
         "                        of program N, and the plug-in must report every changed\n"
         "                        value, without begin or end of edit\n"
         "Order: chunk, program, parameters, listings, chunk saving, snapshot, editor, then\n"
         "rendering.\n";
}

Options parseOptions(const std::vector<std::string>& args) {
  Options o;
  // blockSizes starts out holding 512, so its contents cannot tell whether a block option was
  // given; this flag can.
  bool haveBlock = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i onto the next argument and returns it as it stands, even with a leading dash, so
    // "--tempo -5" reaches the range check instead of being read as an option. The reference
    // points into args and stays valid for the whole parse, and `a` still names the option after i
    // has moved.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError("option " + a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--rate") {
      double r = parseNumber(value(), "sample rate");
      if (r < 1000.0 || r > 1536000.0) throw UsageError("sample rate outside 1000..1536000");
      o.rate = r;
    } else if (a == "--block" || a == "--blocks") {
      if (haveBlock) throw UsageError("give --block or --blocks once");
      haveBlock = true;
      std::string_view list = value();
      // Removes the default 512, which would otherwise be the first size of the cycle.
      o.blockSizes.clear();
      if (a == "--block") {
        o.blockSizes.push_back(parseBlockSize(list));
      } else {
        // "64,128" gives the sizes 64 and 128. An empty piece, as in "64,,128" or after a trailing
        // comma, reaches parseBlockSize as an empty text and is refused there.
        std::size_t start = 0;
        while (true) {
          std::size_t comma = list.find(',', start);
          o.blockSizes.push_back(parseBlockSize(list.substr(
              start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
          if (comma == std::string_view::npos) break;
          start = comma + 1;
        }
      }
    } else if (a == "--seconds") {
      // Tests whether the optional is set, not its value, so "--frames 0" counts as given. The
      // same test stands in the other branch because the two options may come in either order.
      if (o.frames) throw UsageError("give --seconds or --frames, not both");
      double s = parseNumber(value(), "length in seconds");
      if (s < 0.0 || s > 86400.0) throw UsageError("length in seconds outside 0..86400");
      o.seconds = s;
    } else if (a == "--frames") {
      if (o.seconds) throw UsageError("give --seconds or --frames, not both");
      long long n = parseInteger(value(), "frame count");
      // The upper bound 2^31 is itself accepted, which is more than a 32-bit int holds; frames is
      // 64 bits wide.
      if (n < 0 || n > (1LL << 31)) throw UsageError("frame count outside 0..2^31");
      o.frames = n;
    } else if (a == "--tempo") {
      double t = parseNumber(value(), "tempo");
      // Zero is excluded and 1000 is allowed.
      if (t <= 0.0 || t > 1000.0) throw UsageError("tempo outside 0..1000");
      o.tempo = t;
    } else if (a == "--midi") {
      o.midiFile = value();
    } else if (a == "--notes") {
      o.notes = value();
      parseNoteList(o.notes);  // report a bad list before anything loads
    } else if (a == "--in") {
      o.inFile = value();
    } else if (a == "--out") {
      o.outFile = value();
    } else if (a == "--format") {
      const std::string& f = value();
      if (f == "f32") {
        o.outFormat = SampleFormat::Float32;
      } else if (f == "s16") {
        o.outFormat = SampleFormat::Pcm16;
      } else {
        throw UsageError("format '" + f + "' (f32 or s16)");
      }
    } else if (a == "--list-params") {
      o.listParams = true;
    } else if (a == "--list-programs") {
      o.listPrograms = true;
    } else if (a == "--set-param") {
      const std::string& s = value();
      // Splits at the first equals sign: "3=0.5" gives index 3 and value 0.5, while "3=0=5" leaves
      // "0=5" as the value, which parseNumber refuses.
      std::size_t eq = s.find('=');
      if (eq == std::string::npos)
        throw UsageError("--set-param wants INDEX=VALUE, got '" + s + "'");
      long long index = parseInteger(std::string_view(s).substr(0, eq), "parameter index");
      double v = parseNumber(std::string_view(s).substr(eq + 1), "parameter value");
      // The upper bound keeps the cast to int exact; it says nothing about how many parameters the
      // plug-in has.
      if (index < 0 || index > 1'000'000)
        throw UsageError("parameter index " + std::to_string(index));
      if (v < 0.0 || v > 1.0) throw UsageError("parameter value outside 0..1 in '" + s + "'");
      // Settings are kept in the order given, and the same index may appear more than once.
      o.setParams.emplace_back(static_cast<int>(index), static_cast<float>(v));
    } else if (a == "--program") {
      long long p = parseInteger(value(), "program number");
      if (p < 0 || p > 1'000'000) throw UsageError("program number " + std::to_string(p));
      o.program = static_cast<int>(p);
    } else if (a == "--save-chunk") {
      o.saveChunk = value();
    } else if (a == "--load-chunk") {
      o.loadChunk = value();
    } else if (a == "--preset") {
      o.preset = true;
    } else if (a == "--print-midi") {
      o.printMidi = true;
    } else if (a == "--print-automation") {
      o.printAutomation = true;
    } else if (a == "--stats") {
      o.stats = true;
    } else if (a == "--info") {
      o.info = true;
    } else if (a == "--snapshot") {
      o.snapshot = value();
    } else if (a == "--editor") {
      o.editor = true;
    } else if (a == "--editor-test") {
      o.editorTest = true;
    } else if (a == "--drag") {
      const std::string& at = value();
      // "10,20,30" is cut at its first comma, so "20,30" is parsed as y and refused.
      const std::size_t comma = at.find(',');
      if (comma == std::string::npos) throw UsageError("--drag needs X,Y");
      const long long x = parseInteger(at.substr(0, comma), "drag x");
      const long long y = parseInteger(at.substr(comma + 1), "drag y");
      if (x < 0 || y < 0 || x > 65535 || y > 65535) throw UsageError("drag point outside 0..65535");
      o.dragAt = {static_cast<int>(x), static_cast<int>(y)};
    } else if (a == "--drop-down" || a == "--program-menu") {
      const std::string& at = value();
      const std::size_t first = at.find(',');
      // A missing first comma is passed on as npos, so the one test below covers both commas. For
      // "100,40,2" the commas are at 3 and 6, and the middle field has 6 - 3 - 1 = 2 characters,
      // "40".
      const std::size_t second = first == std::string::npos ? first : at.find(',', first + 1);
      if (second == std::string::npos) throw UsageError(a + " needs X,Y,N");
      const long long x = parseInteger(at.substr(0, first), "x");
      const long long y = parseInteger(at.substr(first + 1, second - first - 1), "y");
      const long long n = parseInteger(at.substr(second + 1), "entry");
      if (x < 0 || y < 0 || x > 65535 || y > 65535) throw UsageError(a + " point outside 0..65535");
      if (n < 0 || n > 100000) throw UsageError(a + " entry outside 0..100000");
      // Both options share this form and these limits; the option's name decides which member
      // receives the choice. Each member holds one choice, so a repeat replaces it.
      const PopupChoice choice{static_cast<int>(x), static_cast<int>(y), static_cast<int>(n)};
      (a == "--drop-down" ? o.dropDown : o.programMenu) = choice;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else {
      // A lone "-" also ends up here and is taken as the plug-in's path, since the test above
      // wants more than one character. An empty argument leaves o.plugin empty and so still counts
      // as no plug-in.
      if (!o.plugin.empty()) throw UsageError("more than one plug-in given ('" + a + "')");
      o.plugin = a;
    }
  }
  // Checked after the loop because the plug-in may stand anywhere among the options. --help lifts
  // this one requirement; a bad option beside it still throws.
  if (o.plugin.empty() && !o.help) throw UsageError("no plug-in given");
  return o;
}

}  // namespace mvhost
