// ParamWatcher: the mix-in by which a widget, or the plug-in shell, follows
// one generic_parameter: called back when its value (31), enum list (37) or
// editability (38) changes, and unbound when it goes away (8).
//
// GUI thread only.
#pragma once

#include "params/generic_parameter.h"
#include "params/notifier.h"

class ParamWatcher;

class ParamWatcherHelper : public Notifiable {
 public:
  explicit ParamWatcherHelper(ParamWatcher* watcher) : watcher_(watcher) {}
  void OnNotify(Notifier* from, int code, void* data) override;

 private:
  ParamWatcher* watcher_;
};

class ParamWatcher {
 public:
  ParamWatcher() : helper_(this) {}
  ParamWatcher(const ParamWatcher&) = delete;
  ParamWatcher& operator=(const ParamWatcher&) = delete;

  virtual void OnValueChanged() = 0;
  virtual void OnListChanged() {}
  virtual void OnEditableChanged() {}
  // Unsubscribes from the watched parameter, if any.
  virtual ~ParamWatcher();
  // Watches p (unsubscribing from the one watched before) and calls
  // OnValueChanged at once; null unbinds.
  virtual void SetParameter(generic_parameter* p);

  generic_parameter* GetParameter() const { return parameter_; }

 private:
  friend class ParamWatcherHelper;
  generic_parameter* parameter_ = nullptr;
  ParamWatcherHelper helper_;
};
