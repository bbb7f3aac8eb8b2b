// Feature tables: an object with a fixed set of features lists them as a
// static table, one row per feature in index order, and answers
// GetFeatureInfo through FeatureFromRows:
//   static const feature_row kRows[] = {
//       {"Frame Count", datatype::kInt, "", FeatureVariable<&ui_bitmap_frame::frame_count_>},
//       {"Frame Number", datatype::kInt, "", FeatureControl<&ui_bitmap_frame::frame_number_>, 1},
//   };
//   return FeatureFromRows(kRows, *this, index, info);
// GUI thread, as the features themselves.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include "params/features.h"

// The member that serves a feature: a variable (feature_info::Set) or a
// control (feature_info::SetControl), found in the owner the row is read for.
struct feature_server {
  generic_feature* (*variable)(has_features& owner) = nullptr;
  generic_control* (*control)(has_features& owner) = nullptr;
};

namespace feature_rows_detail {
template <class M>
struct member_of;
template <class C, class T>
struct member_of<T C::*> {
  using owner = C;
};
// The member itself, or what a member function returns by reference.
template <auto Member>
auto& Served(has_features& owner) {
  auto& object = static_cast<typename member_of<decltype(Member)>::owner&>(owner);
  if constexpr (std::is_member_function_pointer_v<decltype(Member)>)
    return (object.*Member)();
  else
    return object.*Member;
}
template <auto Member>
generic_feature* Variable(has_features& owner) {
  return &Served<Member>(owner);
}
template <auto Member>
generic_control* Control(has_features& owner) {
  return &Served<Member>(owner);
}
}  // namespace feature_rows_detail

// The feature is the variable member `Member` (&Class::member_, or a
// member function returning the variable by reference).
template <auto Member>
inline constexpr feature_server FeatureVariable{&feature_rows_detail::Variable<Member>, nullptr};
// The feature is served through the control member `Member`.
template <auto Member>
inline constexpr feature_server FeatureControl{nullptr, &feature_rows_detail::Control<Member>};

struct feature_row {
  const char* name;
  int data_type;
  const char* extra_text;  // enum list or file extension
  feature_server served_by;
  uint8_t flag = 0;  // non-zero for an output
  int extra = 0;     // plug flags of a feature plug made from it
};

// Fills `info` from row `index` of `rows` for `owner`; false past the last
// row (and for a negative index).
bool FeatureFromRows(std::span<const feature_row> rows, has_features& owner, int index,
                     feature_info& info);
