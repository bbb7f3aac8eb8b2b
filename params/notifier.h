// Notifier and Notifiable: the observer mechanism of the GUI side. A notifier
// broadcasts a numeric code with an untyped payload to its listeners in
// subscription order. Parameters, document objects and plugs are notifiers;
// widgets, parameter watchers and the host adaptors listen.
//
// GUI thread only; nothing is locked. A broadcast runs to completion on the
// caller's stack and listeners may call back into the notifier.
#pragma once

#include <list>

class Notifier;

// Codes shared by every notifier (payload in brackets).
namespace notify {
constexpr int kIgnoredByViews = 4;     // container views take no action on it
constexpr int kChildTitleChanged = 7;  // [the child]
constexpr int kGoingAway = 8;          // [null]
constexpr int kSelectionChanged = 9;   // [0 or 1]
constexpr int kTitleChanged = 10;      // [text]
constexpr int kScrolled = 13;          // a scrolling window's position [two ints: x, y]
constexpr int kPlugsChanged = 14;      // [the module]
constexpr int kDeleted = 16;           // [null]
constexpr int kChildAdded = 17;        // [the child]
constexpr int kDisabledChanged = 19;   // [bool*]
constexpr int kSkinChanged = 20;
constexpr int kRepaint = 28;
constexpr int kValueChanged = 31;  // [0 user or document, 1 engine or program change]
constexpr int kMidiControllerChanged = 32;
constexpr int kNrpnChanged = 33;
constexpr int kRectChanged = 35;    // [view kind]; for plugs: the pin moved
constexpr int kColourChanged = 36;  // [COLORREF*, or null: recolour from the state]
constexpr int kListChanged = 37;
constexpr int kEditableChanged = 38;
constexpr int kVisualRebuilt = 44;  // [bool*: spare pins hidden]
constexpr int kPinMoved = 45;       // a plug label's pin position changed
constexpr int kRecolourWires = 46;  // a plug label asks its wires to recolour
constexpr int kTargetChanged = 48;  // a panel portal's target changed [the portal]
constexpr int kFrameChild = 50;     // passed on from a frame to its child
constexpr int kPageChanged = 52;    // a tab box's page changed
// A user gesture on a parameter (a drag) starts and ends; the host hears it
// as begin and end of an edit.
constexpr int kEditBegins = 60;
constexpr int kEditEnds = 61;
}  // namespace notify

class Notifiable {
 public:
  virtual ~Notifiable() = default;
  // `from` is the broadcasting notifier, or null when a caller hands a code
  // to the object directly.
  virtual void OnNotify(Notifier* from, int code, void* data) = 0;
};

class Notifier {
 public:
  Notifier() = default;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;
  // Frees the list without telling anybody.
  virtual ~Notifier() = default;

  // Appends at the tail; a listener may be added twice.
  void AddListener(Notifiable* listener);
  // Removes the first entry equal to the listener; nothing when absent.
  void RemoveListener(Notifiable* listener);
  bool Contains(const Notifiable* listener) const;
  bool HasListeners() const { return !listeners_.empty(); }
  std::size_t ListenerCount() const { return listeners_.size(); }

  // Head to tail; the listener being called may remove itself (the next
  // entry is read before each call) but no other listener.
  void Notify(int code, void* data = nullptr);
  // Over a copy of the list: each copied listener still in the live list
  // is called. Listeners may add and remove anybody meanwhile; listeners
  // added during the broadcast are not called by it.
  void NotifySafe(int code, void* data = nullptr);
  // Sends `code` (16 by convention) to the head listener until the list is
  // empty. A listener that does not unsubscribe in answer is taken out of
  // the list, so the loop always ends.
  void DetachAll(int code);

 protected:
  // Sends `code` to the head listener until every listener has gone.
  void DrainWith(int code);
  void ClearListeners() { listeners_.clear(); }

 private:
  std::list<Notifiable*> listeners_;
};

// The notifier of document objects: broadcasts with NotifySafe and, when
// destroyed, sends 8 to the head listener until the list is empty.
class Notifier2 : public Notifier {
 public:
  ~Notifier2() override;
};
