// Document iterators and enum-list walking.
#include "document/iterators.h"

#include <cctype>
#include <cstdlib>

#include "document/container.h"
#include "document/plug.h"

// Walks container children, container trees and enum-list texts through First, Next, IsDone and
// CurrentItem. The tree walk stacks one child walk per open container, and the container parameter
// walk filters the tree walk; the enum checks are built on the text walk. The child, tree and text
// walks begin in the finished state, so First has to be called before an item is there. Child
// walks point into the container's own list, so erasing the current child breaks them.
it_doc_ob::it_doc_ob(const CContainer* container) : list_(&container->Children()) {
  pos_ = list_->end();
}

void it_doc_ob::First() { pos_ = list_->begin(); }
void it_doc_ob::Next() {
  if (pos_ != list_->end()) ++pos_;
}
bool it_doc_ob::IsDone() { return pos_ == list_->end(); }
CDocOb* it_doc_ob::CurrentItem() { return IsDone() ? nullptr : *pos_; }

void it_imbedded_doc_ob_recursive::First() {
  stack_.clear();
  stack_.push_back(std::make_unique<it_doc_ob>(root_));
  stack_.back()->First();
  if (stack_.back()->IsDone()) stack_.pop_back();
}

CDocOb* it_imbedded_doc_ob_recursive::CurrentItem() {
  return stack_.empty() ? nullptr : stack_.back()->CurrentItem();
}

// A parent walk stays on a sub-container while its children are visited and moves on only here.
// With a root holding A and B, and A holding x, the step after x pops A's walk and moves the
// root's from A to B.
void it_imbedded_doc_ob_recursive::PopFinished() {
  while (!stack_.empty() && stack_.back()->IsDone()) {
    stack_.pop_back();
    if (!stack_.empty()) stack_.back()->Next();
  }
}

void it_imbedded_doc_ob_recursive::Next() {
  if (stack_.empty()) return;
  CDocOb* current = CurrentItem();
  CContainer* sub = DYNAMIC_DOWNCAST(CContainer, current);
  if (sub != nullptr && sub->GetContainer() != nullptr && !sub->IgnoresProgramChange()) {
    // An empty sub-container is pushed too; PopFinished takes it off again and steps past it.
    stack_.push_back(std::make_unique<it_doc_ob>(sub));
    stack_.back()->First();
  } else {
    stack_.back()->Next();
  }
  PopFinished();
}

namespace {

// A decimal number the way the list texts are read: optional blanks and
// sign, digits; 0 when there are none. Saturates instead of overflowing.
int ReadDecimal(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long v = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + (*p++ - '0');
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  }
  return static_cast<int>(negative ? -v : v);
}

}  // namespace

it_enum_list::it_enum_list(const CString& list) : list_(list) {
  range_ = list_.GetLength() >= 5 && list_.Left(5) == "range";
  if (range_) {
    lo_ = ReadDecimal(list_.GetString() + 5);
    const int comma = list_.Find(',');
    hi_ = comma >= 0 ? ReadDecimal(list_.GetString() + comma + 1) : 0;
  }
}

void it_enum_list::First() {
  done_ = false;
  entry_.index = -1;
  if (range_) {
    entry_.value = lo_ - 1;
  } else {
    position_ = 0;
    entry_.value = -1;
  }
  Next();
}

void it_enum_list::Next() {
  if (done_) return;
  ++entry_.index;
  if (range_) {
    if (entry_.value >= hi_) {
      done_ = true;
      return;
    }
    ++entry_.value;
    entry_.text.Format("%d", entry_.value);
    return;
  }
  // Counts on from the entry before, unless the item brings its own number: "A,B=5,C" gives 0, 5
  // and 6.
  ++entry_.value;
  // Tested before the search, so an empty list has no entries and a comma at the end adds none.
  if (position_ >= list_.GetLength()) {
    done_ = true;
    return;
  }
  int comma = list_.Find(',', position_);
  if (comma < 0) comma = list_.GetLength();
  CString item = list_.Mid(position_, comma - position_);
  const int equals = item.Find('=');
  if (equals >= 0) {
    entry_.value = ReadDecimal(item.GetString() + equals + 1);
    item = item.Left(equals);
  }
  item.TrimRight();
  entry_.text = item;
  position_ = comma + 1;
}

int it_enum_list::GetCount() const {
  if (range_) return static_cast<int>(std::llabs(static_cast<long long>(hi_) - lo_) + 1);
  int commas = 0;
  for (int i = 0; i < list_.GetLength(); ++i) commas += list_[i] == ',';
  return commas + 1;
}

// On success the walk stays on the first entry with that value, for CurrentItem to read; on
// failure it has ended.
bool it_enum_list::FindValue(int value) {
  for (First(); !IsDone(); Next())
    if (entry_.value == value) return true;
  return false;
}

bool it_enum_list::FindIndex(int index) {
  for (First(); !IsDone(); Next())
    if (entry_.index == index) return true;
  return false;
}

bool EnumListContains(const CString& list, int value) {
  return it_enum_list(list).FindValue(value);
}

int ValidateEnumValue(const CString& list, int value) {
  it_enum_list it(list);
  if (it.FindValue(value)) return value;
  // The failed search ran to the end, so the walk starts again. For "A=3,B" and the value 9 the
  // answer is 3.
  it.First();
  return it.IsDone() ? 0 : it.CurrentItem()->value;
}

// Adds to out without clearing it, so the parameters of several modules can be gathered in one
// list.
void AppendPlugParameters(CUG* module, std::vector<generic_parameter*>& out) {
  for (CPlug2* plug : module->Plugs()) {
    const int direction = plug->GetDirection();
    if (direction == DR_IN || direction == DR_PARAMETER ||
        (direction == DR_OUT && (plug->GetFlags() & 4) != 0))
      out.push_back(plug);
  }
}

namespace {
std::vector<generic_parameter*> PlugParameters(CUG* module) {
  std::vector<generic_parameter*> out;
  AppendPlugParameters(module, out);
  return out;
}
}  // namespace

it_parameter_cug_plugs::it_parameter_cug_plugs(CUG* module)
    : VectorParameterIterator(PlugParameters(module)) {}

// Leaves walk_ on a parameter or at its end, which is why both First and Next finish with it.
void it_parameter_container::SkipOthers() {
  while (!walk_.IsDone() && dynamic_cast<generic_parameter*>(walk_.CurrentItem()) == nullptr)
    walk_.Next();
}

void it_parameter_container::First() {
  walk_.First();
  SkipOthers();
}

void it_parameter_container::Next() {
  walk_.Next();
  SkipOthers();
}

generic_parameter* it_parameter_container::CurrentItem() {
  return walk_.IsDone() ? nullptr : dynamic_cast<generic_parameter*>(walk_.CurrentItem());
}
