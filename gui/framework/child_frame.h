// CChildFrame: a frame window holding one view, in the parent window the
// caller names (a host's window). A move or resize of the frame that it did
// not make itself (the host or a window manager moved it) is told to the
// view: the frame's client rectangle offset by the window's position in its
// parent, with kMoved or kResized. SetPosition moves and sizes the frame
// without telling the view.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "gui/framework/wnd_ob.h"

class CChildFrame : public CWndOb {
 public:
  // What changed, as the view is told.
  static constexpr int kMoved = 0;
  static constexpr int kResized = 1;

  class View {
   public:
    virtual ~View() = default;
    // `client`: the frame's client rectangle in its parent's coordinates.
    virtual void OnFrameRectChanged(const CRect& client, int change) = 0;
  };

  CChildFrame() = default;
  ~CChildFrame() override;

  // Makes the frame's window in `parent` (a window-system id; 0 for the
  // screen) through the window layer's factory; false with `error` set
  // when it cannot.
  bool Create(std::uintptr_t parent, const CRect& rect, std::string& error);
  // The view told of outside moves (not owned; null for none).
  void SetView(View* view) { view_ = view; }
  View* GetView() const { return view_; }
  // Moves and sizes the frame; the view is not told.
  void SetPosition(const CRect& rect);

  void OnWindowMoved(const CRect& rect, bool resized) override;

 private:
  View* view_ = nullptr;
  bool positioning_ = false;  // inside SetPosition
};
