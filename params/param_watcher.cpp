/*
 * Routes the codes of one watched parameter to a watcher's callbacks, through a helper that is
 * subscribed exactly while parameter_ is set.
 */
#include "params/param_watcher.h"

void ParamWatcherHelper::OnNotify(Notifier* from, int code, void*) {
  switch (code) {
    case notify::kGoingAway:
      if (from != nullptr && from == watcher_->parameter_) watcher_->SetParameter(nullptr);
      break;
    case notify::kValueChanged:
      watcher_->OnValueChanged();
      break;
    case notify::kListChanged:
      watcher_->OnListChanged();
      break;
    case notify::kEditableChanged:
      watcher_->OnEditableChanged();
      break;
    default:
      break;
  }
}

ParamWatcher::~ParamWatcher() {
  if (parameter_) parameter_->RemoveListener(&helper_);
}

void ParamWatcher::SetParameter(generic_parameter* p) {
  if (parameter_ && parameter_ != p) parameter_->RemoveListener(&helper_);
  // The list accepts duplicates and RemoveListener takes out one entry, so a parameter already
  // watched is not subscribed again.
  if (parameter_ == p && p != nullptr) {
    OnValueChanged();
    return;
  }
  parameter_ = p;
  if (p) {
    p->AddListener(&helper_);
    OnValueChanged();
  }
}
