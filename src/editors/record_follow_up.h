// What the readings and locations editors leave behind them: which rows they changed, the
// location key of a location whose longitude or latitude changed and the free air, Bouguer and
// levelled Bouguer of the readings whose inputs a write changed (both kept current at every
// write, in its transaction), and the recalculations run when an editor closes (the repeat and
// duplicate flags and the levelled, averaged and complete Bouguer values).
#pragma once

#include "core/host.h"
#include "core/status.h"
#include "db/engine/recordset.h"
#include "db/session.h"

#include <set>

namespace editors {

struct RecordEdits
{
    bool readings = false; // a reading was written or deleted
    bool locations = false; // a location was written or deleted
    std::set<long long> moved_locations; // locations whose longitude or latitude changed

    bool any() const { return readings || locations; }
};

// Notes the fields written into the current row of an editor's recordset (by index).
void note_written_fields(RecordEdits& edits, db::Recordset& rows, const std::set<int>& fields);

// The work that belongs to a write of the current row of an editor's recordset (the fields by
// index), run in the write's transaction: notes the edits, writes the keys of the locations it
// moved, and recomputes the anomalies of the readings whose gravity, density, station, location,
// levelling factor, or location latitude or elevation it changed (a value a file gave is
// computed from then on once one of its inputs is edited). Throws db::Error.
void follow_row_write(db::Database& database, db::Recordset& rows, const std::set<int>& fields, RecordEdits& edits);

// The same after the write has been committed: 0, or -1 after the error message.
int note_row_written(db::Database& database, db::Recordset& rows, const std::set<int>& fields, core::Host& host,
                     RecordEdits& edits);

// Writes the location key of the location's stored longitude and latitude (nothing when either
// is null). Throws db::Error.
void update_location_key(db::Database& database, long long location_id);

// When an editor closes: the repeat and duplicate
// flags (also without changes when `always_flag_repeats`), then the levelled, averaged and
// complete Bouguer values when anything changed. 0, or -1 after a recalculation's message.
int finish_record_edits(db::Session& session, core::Host& host, const RecordEdits& edits, bool always_flag_repeats);

} // namespace editors
