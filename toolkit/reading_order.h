#pragma once
// The order in which a reader meets the controls of a face: by rows from the top, each row from
// the left. Free of any display, so that tests call it on plain boxes.

#include <QRectF>

#include <cstddef>
#include <vector>

namespace toolkit {

// Indices of `boxes` in reading order. Two boxes share a row when their centres lie closer in
// height than half the lower of the two boxes (so a tall box beside a row of short ones, such
// as a slider along the rim, joins the row through its centre, not the rows it spans). Rows
// run top to bottom by their first box's centre, and within a row boxes run left to right by
// their centres; ties keep the boxes' own order. Boxes with a NaN or infinite coordinate go
// last, in their own order.
std::vector<std::size_t> reading_order(const std::vector<QRectF>& boxes);

}  // namespace toolkit
