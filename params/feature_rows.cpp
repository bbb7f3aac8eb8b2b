/*
 * Turns one row of a static feature table into a filled feature_info, resolving the row's member
 * against the given owner.
 */
#include "params/feature_rows.h"

bool FeatureFromRows(std::span<const feature_row> rows, has_features& owner, int index,
                     feature_info& info) {
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return false;
  const feature_row& row = rows[static_cast<std::size_t>(index)];
  // Without a control the row must name a variable, since that pointer is called unchecked.
  if (row.served_by.control != nullptr)
    info.SetControl(CString(row.name), row.data_type, CString(row.extra_text),
                    row.served_by.control(owner), row.flag, row.extra);
  else
    info.Set(CString(row.name), row.data_type, CString(row.extra_text),
             row.served_by.variable(owner), row.flag, row.extra);
  return true;
}
