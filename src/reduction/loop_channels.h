// The Earth tide and the drift of gravity applied to the channels of a loop database: reading
// times come from the "Date" (decimal year) and "Time" (hours) channels as the loops keep them,
// the formulas are those of src/gravity, and the results are written to channels locked for
// writing.
#pragma once

#include "channels/channel_database.h"

namespace reduction {

// The tide correction of every point of a line at elevation 0, from local dates and times; the
// result is written to `tide`, which must be locked read-write. Rows where any input is missing
// get -1e32. Throws core::ProcessingError.
void gravity_tide(channels::ChannelDatabase& database, channels::LineId line, channels::ChannelId latitude,
                  channels::ChannelId longitude, channels::ChannelId date, channels::ChannelId time,
                  double gmt_difference, channels::ChannelId tide);

// The drift correction of a line: times from `date` and `time`, readings from `reading`, known
// gravity from `gravity`, which receives the observed gravity; `closure` receives the closures.
// Both outputs must be locked read-write. Throws core::ProcessingError.
void gravity_drift(channels::ChannelDatabase& database, channels::LineId line, channels::ChannelId date,
                   channels::ChannelId time, channels::ChannelId reading, channels::ChannelId gravity,
                   channels::ChannelId closure);

} // namespace reduction
